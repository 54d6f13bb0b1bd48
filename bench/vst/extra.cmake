# The benchmark loads the plug-in binary by path, as a host does.
add_dependencies(${TARGET} tarvisen_vst)
target_compile_definitions(${TARGET} PRIVATE VEXIL_PLUGIN_PATH="$<TARGET_FILE:tarvisen_vst>")
target_link_libraries(${TARGET} PRIVATE ${CMAKE_DL_LIBS})

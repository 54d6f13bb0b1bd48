# The plug-in binaries: Tarvisen.so (Linux) and Tarvisen.dll (Windows, one
# per architecture), built from the library and the entry point. Each exports
# exactly VSTPluginMain and main; the Windows DLL imports only system DLLs.

if(NOT VEXIL_FUZZ)
  set(TARVISEN_DIR ${CMAKE_CURRENT_LIST_DIR})
  add_library(tarvisen_vst SHARED ${TARVISEN_DIR}/vst_main.cpp)
  target_link_libraries(tarvisen_vst PRIVATE tarvisen_lib)
  set_target_properties(tarvisen_vst PROPERTIES
    OUTPUT_NAME Tarvisen PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    target_sources(tarvisen_vst PRIVATE ${TARVISEN_DIR}/vst_exports.def)
    # No import library: nothing links against the plug-in.
    set_target_properties(tarvisen_vst PROPERTIES SUFFIX ".dll")
    target_link_options(tarvisen_vst PRIVATE -Wl,--no-insert-timestamp)
  else()
    set_target_properties(tarvisen_vst PROPERTIES SUFFIX ".so"
      LINK_DEPENDS ${TARVISEN_DIR}/vst_exports.map)
    target_link_options(tarvisen_vst PRIVATE
      -Wl,--version-script=${TARVISEN_DIR}/vst_exports.map -Wl,--no-undefined)
  endif()
endif()

# The editor's fonts and skin images, embedded as byte arrays (generated at
# build time from the committed files; see assets/tarvisen/generate.py).
include(${CMAKE_SOURCE_DIR}/cmake/embed.cmake)
set(TARVISEN_ASSETS ${CMAKE_SOURCE_DIR}/assets/tarvisen)
vexil_embed_files(tarvisen_lib ${CMAKE_BINARY_DIR}/generated/tarvisen_assets.cpp
  tarvisen::assets tarvisen/assets.h
  hintFont=${TARVISEN_ASSETS}/hint.ttf
  labelFont=${TARVISEN_ASSETS}/label.ttf
  diffuseColor=${TARVISEN_ASSETS}/diffuse_color.jpg
  diffuseAlpha=${TARVISEN_ASSETS}/diffuse_alpha.png
  materialColor=${TARVISEN_ASSETS}/material_color.jpg
  materialAlpha=${TARVISEN_ASSETS}/material_alpha.png
  depth=${TARVISEN_ASSETS}/depth.png
  skybox=${TARVISEN_ASSETS}/skybox.jpg
  logo=${TARVISEN_ASSETS}/logo.png)

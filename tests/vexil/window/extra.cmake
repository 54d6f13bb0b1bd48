target_include_directories(${TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tools/common)

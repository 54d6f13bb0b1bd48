target_include_directories(${TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tools/common)
# The asset test checks the fonts' character maps through stb_truetype.
target_include_directories(${TARGET} SYSTEM PRIVATE ${VEXIL_STB_INCLUDE_DIR})

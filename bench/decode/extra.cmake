# Reference decoders for the decode benchmarks: libjpeg-turbo (libjpeg62-turbo-dev)
# and stb_image (libstb-dev, header only).
target_link_libraries(${TARGET} PRIVATE jpeg)
target_include_directories(${TARGET} SYSTEM PRIVATE ${VEXIL_STB_INCLUDE_DIR})

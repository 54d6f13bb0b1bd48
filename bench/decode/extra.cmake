# Reference decoders for the decode benchmarks: libjpeg-turbo (libjpeg62-turbo-dev),
# libpng (libpng-dev) and stb_image (libstb-dev, header only).
find_package(PNG REQUIRED)
target_link_libraries(${TARGET} PRIVATE jpeg PNG::PNG)
target_include_directories(${TARGET} SYSTEM PRIVATE ${VEXIL_STB_INCLUDE_DIR})

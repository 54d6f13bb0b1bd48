# The Linux-only differential tests compare our decoders with the reference
# libraries (zlib, libpng) installed on the build machine.
if(NOT WIN32)
  find_package(ZLIB REQUIRED)
  find_package(PNG REQUIRED)
  target_link_libraries(${TARGET} PRIVATE ZLIB::ZLIB PNG::PNG)
endif()

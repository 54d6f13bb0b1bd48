include(${CMAKE_CURRENT_LIST_DIR}/fake/fake.cmake)

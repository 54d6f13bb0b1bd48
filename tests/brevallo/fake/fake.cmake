# The fake frameworks library in its two builds (complete and partial), made
# once, and their paths given to the test program ${TARGET}.
if(NOT TARGET brevallo_fake_frameworks)
  add_library(brevallo_fake_frameworks SHARED ${CMAKE_CURRENT_LIST_DIR}/fakeframeworks.cpp)
  add_library(brevallo_fake_frameworks_partial SHARED ${CMAKE_CURRENT_LIST_DIR}/fakeframeworks.cpp)
  target_compile_definitions(brevallo_fake_frameworks_partial PRIVATE BREVALLO_FAKE_PARTIAL)
endif()
add_dependencies(${TARGET} brevallo_fake_frameworks brevallo_fake_frameworks_partial)
target_include_directories(${TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(${TARGET} PRIVATE
  BREVALLO_FAKE_FRAMEWORKS="$<TARGET_FILE:brevallo_fake_frameworks>"
  BREVALLO_FAKE_FRAMEWORKS_PARTIAL="$<TARGET_FILE:brevallo_fake_frameworks_partial>")

# The allocation watch replaces the C allocator's entry points in the
# executable; export them all so that a dlopen'ed plug-in binds to them.
if(NOT WIN32)
  foreach(symbol malloc calloc realloc free memalign aligned_alloc posix_memalign valloc)
    target_link_options(${TARGET} PRIVATE "LINKER:--export-dynamic-symbol=${symbol}")
  endforeach()
endif()

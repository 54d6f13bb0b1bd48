# Compiler and linker flags shared by every target.

# The DSP and imaging code fix their float evaluation order: never contract
# a*b+c into an FMA and never reassociate.
add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra -Wno-unused-parameter)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
  # Without these the 32-bit build computes floats on the x87 stack, where the
  # SSE denormal flush of the float-mode guard never applies.
  add_compile_options(-msse2 -mfpmath=sse -mstackrealign)
endif()

if(WIN32)
  # printf texts (e.g. "-inf") identical to the Linux build.
  add_compile_definitions(__USE_MINGW_ANSI_STDIO=1 WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  # No interprocedural register allocation: it lets a caller keep values in
  # registers that its own TU's copy of an inline or template function leaves
  # alone, but the PE linker may keep another TU's copy of that function, which
  # clobbers them (seen as wrong arguments in a second call on 32-bit x86).
  add_compile_options(-fno-ipa-ra)
  # Every Windows binary links the C and C++ runtimes statically, so that it
  # imports only system DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
  set(VEXIL_PLATFORM_LIBS user32 gdi32 shell32 kernel32)
else()
  set(VEXIL_PLATFORM_LIBS ${CMAKE_DL_LIBS})
endif()

if(VEXIL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(VEXIL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(VEXIL_SANITIZE)
  message(FATAL_ERROR "VEXIL_SANITIZE must be address, thread or empty")
endif()

# Line tables are all the debugging and profiling here need; full debug
# information makes the test files compile about a third slower.
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")

if(VEXIL_SANITIZE)
  # Sanitizer builds run the tests only; optimise a little so they stay quick.
  # Line tables (-g1) are all that the sanitizers' reports need, and full debug
  # information makes the heavy test files compile about half again as long.
  set(CMAKE_C_FLAGS_DEBUG "")
  set(CMAKE_CXX_FLAGS_DEBUG "")
  add_compile_options(-O1 -g1)
endif()

if(VEXIL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VEXIL_FUZZ needs clang (use the linux-fuzz preset)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

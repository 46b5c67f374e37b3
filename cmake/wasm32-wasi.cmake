# WebAssembly with WASI (preview 1), built with Debian's clang-19 and its WASI
# C library and libc++ (packages clang-19 lld-19 wasi-libc
# libc++-19-dev-wasm32 libclang-rt-19-dev-wasm32), and run under node's WASI
# by cmake/wasi-run. Debian's layout wants the triple wasm32-wasi; with
# wasm32-wasip1 clang does not find the headers.
set(CMAKE_SYSTEM_NAME WASI) # known to CMake through cmake/Platform/WASI.cmake
set(CMAKE_SYSTEM_PROCESSOR wasm32)
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")
set(triple wasm32-wasi)
set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
# Debian's WASI libc++abi has no __cxa_throw: nothing may throw.
set(CMAKE_CXX_FLAGS_INIT -fno-exceptions)
# The stack below the program's data, so that an overflow traps rather than
# overwriting the data.
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wl,--stack-first)
set(emulator "${CMAKE_CURRENT_LIST_DIR}/wasi-run")
set(CMAKE_FIND_ROOT_PATH /usr/lib/${triple} /usr/include/${triple})
# Its programs are .wasm modules. CMake 3.25 knows no WASI, and takes the
# suffix from cmake/Platform/WASI.cmake; 3.31 has a WASI platform of its own,
# read first, which sets none: so the suffix is set for each language too.
set(CMAKE_EXECUTABLE_SUFFIX_C .wasm)
set(CMAKE_EXECUTABLE_SUFFIX_CXX .wasm)
include("${CMAKE_CURRENT_LIST_DIR}/cross.cmake")

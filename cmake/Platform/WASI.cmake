# WASI, which CMake 3.25 does not know: its programs are .wasm modules.
set(CMAKE_EXECUTABLE_SUFFIX .wasm)

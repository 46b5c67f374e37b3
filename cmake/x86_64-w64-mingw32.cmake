# Windows on x86-64, built with Debian's mingw-w64 g++ and run under wine,
# whose own diagnostics are kept off the program's standard error.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(compiler_suffix -posix)
set(emulator env WINEDEBUG=-all wine)
include("${CMAKE_CURRENT_LIST_DIR}/cross.cmake")

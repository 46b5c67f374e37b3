# Linux on 32-bit x86, built with Debian's g++-i686-linux-gnu. An x86-64 Linux
# runs its programs natively, those linked statically at least (the tests'
# programs are, when cross-compiling).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(triple i686-linux-gnu)
include("${CMAKE_CURRENT_LIST_DIR}/cross.cmake")

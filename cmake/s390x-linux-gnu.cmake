# Linux on s390x (64-bit, big-endian, unsigned char), built with Debian's
# g++-s390x-linux-gnu and run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(triple s390x-linux-gnu)
set(emulator qemu-s390x)
include("${CMAKE_CURRENT_LIST_DIR}/cross.cmake")

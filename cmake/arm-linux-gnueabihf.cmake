# Linux on 32-bit ARM with hardware floating point (armhf; unsigned char),
# built with Debian's g++-arm-linux-gnueabihf and run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(triple arm-linux-gnueabihf)
set(emulator qemu-arm)
include("${CMAKE_CURRENT_LIST_DIR}/cross.cmake")

# What the cross toolchain files here share. Each sets CMAKE_SYSTEM_NAME and
# CMAKE_SYSTEM_PROCESSOR, then the target's triple, as Debian's cross
# compilers are named for it, with compiler_suffix for any word after their
# names (-posix), or else the compilers themselves, and emulator, the command
# that runs the target's programs here, if they do not run natively; then
# includes this file.
if(NOT CMAKE_CXX_COMPILER)
    set(CMAKE_C_COMPILER ${triple}-gcc${compiler_suffix})
    set(CMAKE_CXX_COMPILER ${triple}-g++${compiler_suffix})
endif()
if(emulator MATCHES "^qemu-")
    # qemu-user finds a dynamically linked program's libraries there.
    list(APPEND emulator -L /usr/${triple})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator})

# Libraries and headers from the target's own tree only; programs from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

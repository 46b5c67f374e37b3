# Prints, one word a line, the command that the toolchain file TOOLCHAIN
# sets to run its programs here (CMAKE_CROSSCOMPILING_EMULATOR), as CMake
# itself reads the file; nothing where they run natively.
#
#   cmake -DTOOLCHAIN=cmake/TRIPLE.cmake -P release/emulator.cmake
include("${TOOLCHAIN}")
foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${word}")
endforeach()

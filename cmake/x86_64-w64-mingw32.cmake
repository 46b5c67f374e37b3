# Windows on x86-64, built with Debian's mingw-w64 g++ and run under wine,
# whose own diagnostics are kept off the program's standard error: its debug
# channels off, and its Wayland driver (wine 9 and later) too, which says on
# standard error that XDG_RUNTIME_DIR is not set where it is not. TMPDIR is
# left out of wine's environment: Debian 13's wine 10 aborts ("free():
# invalid pointer") whenever it is set, whatever its value.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(compiler_suffix -posix)
set(emulator env -u TMPDIR WINEDEBUG=-all WINEDLLOVERRIDES=winewayland.drv=d wine)
include("${CMAKE_CURRENT_LIST_DIR}/cross.cmake")

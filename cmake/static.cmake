# HI_THERE_STATIC: whether hi-there is linked statically. A static link starts
# faster on Linux (a dynamic one spends some 27 times the instructions loading
# and relocating the C++ runtime) and gives a Windows .exe that needs no
# runtime DLLs beside it; with MSVC it selects the static C++ runtime (/MT).
#
# AUTO, the default, links statically with MSVC, and on Linux and MinGW where a
# static C++ program links with the configured compiler and flags; it does not
# where the static libraries are a separate package (Fedora, openSUSE) or the
# flags rule it out (-fsanitize=address). ON insists, and stops configuring
# where it cannot link; OFF links dynamically. macOS has no static link.
#
# Sets hi_there_static to the choice made, true or false.
set(HI_THERE_STATIC AUTO CACHE STRING
    "Link hi-there statically: AUTO (where it links), ON or OFF")
set_property(CACHE HI_THERE_STATIC PROPERTY STRINGS AUTO ON OFF)

string(CONCAT static_help "install the static C and C++ libraries (on "
    "Fedora and openSUSE the packages glibc-static and libstdc++-static), or "
    "leave out flags that rule a static link out, such as -fsanitize=address")

# Whether a tiny C++ program links with -static, probed anew at each
# configure so that a change of compiler or flags is seen.
function(static_link_works var)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
    set(CMAKE_REQUIRED_QUIET ON)
    unset(HI_THERE_STATIC_LINKS CACHE)
    check_cxx_source_compiles(
        "#include <iostream>\nint main() { std::cout << 'x'; }"
        HI_THERE_STATIC_LINKS)
    set(${var} ${HI_THERE_STATIC_LINKS} PARENT_SCOPE)
endfunction()

if(HI_THERE_STATIC STREQUAL "AUTO")
    if(MSVC)
        set(hi_there_static ON)
    elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" OR MINGW)
        static_link_works(hi_there_static)
        if(NOT hi_there_static)
            message(STATUS "hi-there is linked dynamically: a static C++ "
                "program does not link here. For the cheaper static "
                "start-up, ${static_help}.")
        endif()
    else()
        set(hi_there_static OFF)
    endif()
elseif(HI_THERE_STATIC)
    if(APPLE)
        message(FATAL_ERROR "macOS cannot link programs statically: "
                            "configure with -DHI_THERE_STATIC=OFF")
    endif()
    if(NOT MSVC)
        static_link_works(links)
        if(NOT links)
            message(FATAL_ERROR "HI_THERE_STATIC is ON, but a static C++ "
                "program does not link here: ${static_help}; or configure "
                "with -DHI_THERE_STATIC=AUTO or OFF.")
        endif()
    endif()
    set(hi_there_static ON)
else()
    set(hi_there_static OFF)
endif()

# hi_there_static_link: the link options of a static hi-there, or none.
#
# A static link takes crtbeginT.o for its start files, which registers every
# unwind table at start-up; since GCC 13 that registration also sorts them
# all at once, some ten times the start-up of the whole program otherwise
# (bench/startup.sh). The ordinary crtbegin.o, with the linker's index of the
# tables (--eh-frame-hdr), leaves the unwinder to find them when something is
# thrown, as in a dynamic program. So where the compiler names its crtbegin.o,
# a copy of it named crtbeginT.o is put first in its search path (-B), and a
# probe checks that a static program so linked still catches what it throws;
# where anything of that fails, or the probe cannot run (a cross build with
# no emulator), the link is plain -static.
set(hi_there_static_link)
if(hi_there_static AND NOT MSVC)
    set(hi_there_static_link -static)
endif()
if(hi_there_static_link AND CMAKE_SYSTEM_NAME STREQUAL "Linux"
   AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$"
   AND (NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR))
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=crtbegin.o
        OUTPUT_VARIABLE crtbegin OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND IS_ABSOLUTE "${crtbegin}" AND EXISTS "${crtbegin}")
        set(start_files "${PROJECT_BINARY_DIR}/static-start-files")
        configure_file("${crtbegin}" "${start_files}/crtbeginT.o" COPYONLY)
        set(candidate -static "-B${start_files}/" -Wl,--eh-frame-hdr)
        try_run(unwinds builds "${PROJECT_BINARY_DIR}/static-start-files/probe"
            "${CMAKE_CURRENT_LIST_DIR}/../tests/unwind_test.cpp"
            LINK_OPTIONS ${candidate}
            RUN_OUTPUT_VARIABLE said)
        if(builds AND unwinds EQUAL 0 AND said MATCHES "caught")
            set(hi_there_static_link ${candidate})
        else()
            message(STATUS "hi-there is linked with plain -static: with "
                "crtbegin.o for start files, a thrown exception was not caught")
        endif()
    endif()
endif()
# For bench/startup.sh, which links its floor the same way.
set(HI_THERE_STATIC_LINK_OPTIONS "${hi_there_static_link}" CACHE INTERNAL
    "The link options of a static hi-there")

# GoogleTest for the unit tests: an installed one where there is one, else
# version 1.12.1 built from source, downloaded if need be. Where it can be had
# neither way, GoogleTest_MISSING says why, after a warning that says what to
# do; the program and its other tests build all the same.
#
# -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON skips an installed one (one built for
# another target or standard library will not link), and
# -DFETCHCONTENT_SOURCE_DIR_GOOGLETEST=DIR builds the one in DIR, such as
# Debian's /usr/src/googletest, with no download.
find_package(GTest)
if(NOT GTest_FOUND)
    include(FetchContent)
    set(gtest_url "https://github.com/google/googletest/archive/refs/tags/release-1.12.1.zip")
    set(gtest_sha512 "1479ea2f3172c622c0ca305f5b2bc45a42941221ec0ac7865e6d6d020ec4d008d952fc64e01a4c5138d7bed4148cf75596f25bb9e9044a98bbbf5662053ea11c")
    string(CONCAT gtest_help
        "Install GoogleTest (Debian, Ubuntu: apt-get install libgtest-dev; "
        "macOS: brew install googletest; Windows: vcpkg install gtest), or "
        "point -DFETCHCONTENT_SOURCE_DIR_GOOGLETEST at its source tree "
        "(Debian, Ubuntu: apt-get install googletest puts one in "
        "/usr/src/googletest), or configure with -DBUILD_TESTING=OFF to "
        "build the program alone.")
    if(FETCHCONTENT_SOURCE_DIR_GOOGLETEST)
        if(NOT EXISTS "${FETCHCONTENT_SOURCE_DIR_GOOGLETEST}/CMakeLists.txt")
            message(FATAL_ERROR "FETCHCONTENT_SOURCE_DIR_GOOGLETEST "
                "(${FETCHCONTENT_SOURCE_DIR_GOOGLETEST}) holds no GoogleTest "
                "source tree. ${gtest_help}")
        endif()
        set(gtest_archive "${gtest_url}") # not downloaded: the tree is used
    else()
        # Downloaded here rather than by FetchContent, so that a machine with
        # no network gets a message that says what to do. The archive is kept
        # only if its hash is right, and FetchContent checks it once more.
        set(gtest_archive "${CMAKE_BINARY_DIR}/_deps/googletest-release-1.12.1.zip")
        if(NOT EXISTS "${gtest_archive}")
            message(STATUS "GoogleTest not found; downloading ${gtest_url}")
            file(DOWNLOAD "${gtest_url}" "${gtest_archive}.part"
                 STATUS status TIMEOUT 120)
            list(GET status 0 code)
            list(GET status 1 reason)
            if(NOT code EQUAL 0)
                file(REMOVE "${gtest_archive}.part")
                string(CONCAT GoogleTest_MISSING "GoogleTest is not "
                    "installed and could not be downloaded (${reason})")
                message(WARNING "${GoogleTest_MISSING}: the unit tests are "
                    "left out. ${gtest_help}")
                return()
            endif()
            file(SHA512 "${gtest_archive}.part" got)
            if(NOT got STREQUAL gtest_sha512)
                file(REMOVE "${gtest_archive}.part")
                message(FATAL_ERROR "The download of ${gtest_url} does not "
                    "have the SHA-512 it should; nothing of it was used.")
            endif()
            file(RENAME "${gtest_archive}.part" "${gtest_archive}")
        endif()
    endif()
    FetchContent_Declare(googletest
        URL "${gtest_archive}" URL_HASH "SHA512=${gtest_sha512}")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    # The tests use the shared C++ runtime whatever HI_THERE_STATIC says.
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    FetchContent_MakeAvailable(googletest)
    if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
        # WASI has no exceptions here, which GoogleTest turns on for itself
        # after the toolchain's flags, and no dup for its stream redirection.
        foreach(target IN ITEMS gtest gtest_main)
            target_compile_options(${target} PRIVATE -fno-exceptions)
        endforeach()
        target_compile_definitions(gtest PUBLIC GTEST_HAS_STREAM_REDIRECTION=0)
        # GoogleTest 1.16 includes <csignal>, which the WASI C library gives
        # only as an emulation, asked for by name (Debian 12's has it too).
        target_compile_definitions(gtest PUBLIC _WASI_EMULATED_SIGNAL)
        target_link_libraries(gtest PUBLIC wasi-emulated-signal)
        # A WASI C library that refers to __main_argc_argv only weakly (Debian
        # 13's) would not pull gtest_main's main out of its archive: the test
        # program would have none, and trap.
        target_link_options(gtest_main INTERFACE
            "LINKER:--undefined=__main_argc_argv")
    endif()
    # Its headers are not ours to hold to our warnings, just as an installed
    # GoogleTest's are not; neither is its own code to our -Werror.
    foreach(target IN ITEMS gtest gtest_main)
        get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
        set_target_properties(${target} PROPERTIES
            INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${dirs}"
            COMPILE_WARNING_AS_ERROR OFF)
    endforeach()
endif()

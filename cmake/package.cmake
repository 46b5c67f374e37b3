# Packages of what `cmake --install` puts in place: `cpack` in a build folder
# makes a Debian package (on Linux) and a tarball, both named for the
# project's version.

# The licence and the changes as Debian's policy wants them in the package's
# documentation folder: a machine-readable copyright file and a gzipped
# changelog. Both are made from what the project has, so they cannot drift.
set(HI_THERE_MAINTAINER "the hi-there authors <hi-there@example.org>" CACHE
    STRING "Name and address of the packages' maintainer")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${licence}")
set(copyright_holder "${CMAKE_MATCH_1}")
string(STRIP "${licence}" licence)
string(REPLACE "\n" "\n " licence "${licence}")
string(REPLACE "\n \n" "\n .\n" licence "${licence}")
file(WRITE "${PROJECT_BINARY_DIR}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${copyright_holder}
License: Expat
 ${licence}
")
# The entry's date honours SOURCE_DATE_EPOCH, for a reproducible package.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${PROJECT_BINARY_DIR}/changelog"
"${PROJECT_NAME} (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${HI_THERE_MAINTAINER}  ${date}
")
gzipped("${PROJECT_BINARY_DIR}/changelog" changelog)
install(FILES "${PROJECT_BINARY_DIR}/copyright" "${changelog}"
    DESTINATION "${CMAKE_INSTALL_DOCDIR}")

if(HI_THERE_STATIC AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    file(WRITE "${PROJECT_BINARY_DIR}/lintian-overrides"
"# Linked statically on purpose: a dynamically linked build spends some 27
# times the instructions at start-up loading and relocating the C++ runtime,
# and as the program takes no input, a shared library's security fixes would
# guard nothing in it.
${PROJECT_NAME}: statically-linked-binary [usr/bin/${PROJECT_NAME}]
")
    install(FILES "${PROJECT_BINARY_DIR}/lintian-overrides"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides"
        RENAME "${PROJECT_NAME}")
endif()

set(CPACK_PACKAGE_VENDOR "the hi-there authors")
set(CPACK_PACKAGE_CONTACT "${HI_THERE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION
    "The program writes the text \"Hi there!\" to standard output one character
at a time, each character followed by a comma, and reports a failure to write
it. Its source is a small lesson in recursion over an array.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON) # the descriptions hold quotes
# A Debian package where the system is Debian's kind, a tarball everywhere.
find_program(DPKG_PROGRAM dpkg)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND DPKG_PROGRAM)
    set(CPACK_GENERATOR DEB TGZ)
else()
    set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # hi-there_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
if(NOT HI_THERE_STATIC)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON) # depend on the libraries it links
endif()
include(CPack)

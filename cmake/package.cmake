# What `cmake --install` puts in place beside the program and its page, and
# the packages of it: `cpack` in a build folder makes a tarball and, from a
# dynamically linked build on a system with dpkg, a Debian package. Debian's
# policy forbids a program linked statically with the GNU C library, so a
# static build makes no .deb.

# The licence and the README, for every install but the .deb's, whose
# copyright file below holds the licence (lintian objects to a second copy).
install(FILES LICENSE README.md DESTINATION "${CMAKE_INSTALL_DOCDIR}"
    COMPONENT docs)

# For the .deb alone, in its documentation folder as Debian's policy wants: a
# machine-readable copyright file and a gzipped changelog, both made from what
# the project has, so that they cannot drift. A plain install leaves them out.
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
    DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_VENDOR "the hi-there authors")
set(CPACK_PACKAGE_CONTACT "${HI_THERE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION
    "The program writes the text \"Hi there!\" to standard output one character
at a time, each character followed by a comma, and reports a failure to write
it. Its source is a small lesson in recursion over an array.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON) # the descriptions hold quotes
# A Debian package from a dynamic build where the system is Debian's kind, a
# tarball everywhere. Each is one package of the components it lists.
find_program(DPKG_PROGRAM dpkg)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND DPKG_PROGRAM AND NOT hi_there_static)
    set(CPACK_GENERATOR DEB TGZ)
else()
    set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # hi-there_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON) # depend on the libraries it links
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/package-components.cmake")
include(CPack)

# What `cmake --install` puts in place beside the program and its page, and
# the packages of it: `cpack` in a build folder makes a tarball and, from a
# dynamically linked build for Linux, a Debian package where dpkg is and an
# RPM where rpmbuild is. Debian's policy forbids a program linked statically
# with the GNU C library, so a static build makes neither.

# The licence, the README, the lesson and the teachers' guide, for every
# install; and the licence but for the .deb's, whose copyright file below
# holds it (lintian objects to a second copy).
install(FILES LICENSE README.md LESSON.md TEACHING.md DESTINATION "${CMAKE_INSTALL_DOCDIR}"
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
# The changelogs of this version's entry in CHANGELOG.md: its list in Debian's
# form ("  * " before each change, four spaces before each line that goes on)
# and in RPM's ("- " and two spaces), under a line for the release.
string(REPLACE "\n  " "\n    " debian_changes "${release_changes}")
string(REGEX REPLACE "(^|\n)- " "\\1  * " debian_changes "${debian_changes}")
release_timestamp(debian_date "%a, %d %b %Y %H:%M:%S +0000")
file(WRITE "${PROJECT_BINARY_DIR}/changelog"
"${PROJECT_NAME} (${PROJECT_VERSION}) unstable; urgency=medium

${debian_changes}

 -- ${HI_THERE_MAINTAINER}  ${debian_date}
")
# The RPM's goes into the file that rpmbuild reads, where % starts a macro:
# %% is a plain %.
string(REPLACE "%" "%%" rpm_changes "${release_changes}")
release_timestamp(rpm_date "%a %b %d %Y")
file(WRITE "${PROJECT_BINARY_DIR}/rpm-changelog"
"* ${rpm_date} ${HI_THERE_MAINTAINER} - ${PROJECT_VERSION}-1
${rpm_changes}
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
# The target, as a triple: x86_64-linux-gnu, s390x-linux-gnu, and so on.
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -dumpmachine
    OUTPUT_VARIABLE hi_there_triple OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed ERROR_QUIET)
if(failed OR NOT hi_there_triple) # MSVC has no -dumpmachine
    string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}-${CMAKE_SYSTEM_NAME}"
        hi_there_triple)
endif()
# The same triple whichever compiler says it: without the vendor that clang
# puts in (x86_64-pc-linux-gnu, wasm32-unknown-wasi), and for macOS without
# the system's version and with arm64 under its GNU name (aarch64-apple-darwin).
string(REGEX REPLACE "^([^-]+)-(pc|unknown)-" "\\1-" hi_there_triple
    "${hi_there_triple}")
string(REGEX REPLACE "^arm64-apple-" "aarch64-apple-" hi_there_triple
    "${hi_there_triple}")
string(REGEX REPLACE "-darwin[0-9.]*$" "-darwin" hi_there_triple
    "${hi_there_triple}")
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${hi_there_triple}")

# From a dynamic build for Linux, a Debian package where dpkg is and an RPM
# where rpmbuild is; a tarball always. Each is one package of the components
# that package-components.cmake lists for it.
set(CPACK_GENERATOR TGZ)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT hi_there_static)
    find_program(DPKG_PROGRAM dpkg)
    find_program(RPMBUILD_PROGRAM rpmbuild)
    if(DPKG_PROGRAM)
        list(APPEND CPACK_GENERATOR DEB)
    endif()
    if(RPMBUILD_PROGRAM)
        list(APPEND CPACK_GENERATOR RPM)
    endif()
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # hi-there_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON) # depend on the libraries it links

set(CPACK_RPM_FILE_NAME RPM-DEFAULT) # hi-there-VERSION-1.ARCH.rpm
set(CPACK_RPM_PACKAGE_SUMMARY
    "Print \"Hi there!\" one character and a comma at a time")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_LICENSE MIT) # its SPDX name
set(CPACK_RPM_PACKAGE_GROUP "Applications/Text")
# Folders that the system's own packages own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/man /usr/share/man/man1)
set(CPACK_RPM_PACKAGE_ARCHITECTURE "${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_RPM_CHANGELOG_FILE "${PROJECT_BINARY_DIR}/rpm-changelog")
# The same package from the same files, wherever and whenever it is built:
# times from SOURCE_DATE_EPOCH, no host name, a compression that does not
# depend on the number of threads.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${HI_THERE_MAINTAINER}
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _binary_payload w9.gzdio")

set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/package-components.cmake")
include(CPack)

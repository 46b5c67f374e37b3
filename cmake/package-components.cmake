# Read by cpack before it makes each package: the components that go into it.
# The .deb takes Debian's copyright file and changelog in place of the
# licence and the README; the others take those.
list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build_dir)
if(CPACK_GENERATOR STREQUAL "DEB")
    set(components Unspecified debian)
else()
    set(components Unspecified docs)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS "")
foreach(component IN LISTS components)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS
        "${build_dir}" "${CPACK_PACKAGE_NAME}" "${component}" /)
endforeach()

# The exercises of the lesson (exercises.json, its format in README.md
# beside it), each an edit of main.cpp, made when configuring, for the tests
# and the web page; configured anew when main.cpp or the list changes. An
# exercise whose edits do not apply to the main.cpp at hand is left out with
# a warning, so that no edit of main.cpp breaks a build; its test says why.
# A missing or empty list gives no exercises. The includer may name another
# program and list (exercise_program, exercise_file, which may be empty).
#
# Sets, for each exercise of the list in order, its number in
# exercise_numbers, and
#   exercise_N_index    its index in exercise_list (the list's JSON)
#   exercise_N_source   its version of main.cpp in the build folder, where it
#                       has edits and they apply; else empty
#   exercise_N_problem  why its edits do not apply; else empty
# and exercise_versions, a JSON file: the list, each exercise with its
# "applies" and its version's "changed" and "removed" lines added.
include("${CMAKE_CURRENT_LIST_DIR}/apply.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/check.cmake")

if(NOT DEFINED exercise_program)
    set(exercise_file "${CMAKE_CURRENT_LIST_DIR}/exercises.json")
    set(exercise_program "${PROJECT_SOURCE_DIR}/main.cpp")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${exercise_program}")
set(exercise_list "[]")
if(NOT exercise_file STREQUAL "" AND EXISTS "${exercise_file}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${exercise_file}")
    file(READ "${exercise_file}" exercise_list)
    string(STRIP "${exercise_list}" exercise_list)
    if(exercise_list STREQUAL "")
        set(exercise_list "[]")
    endif()
    exercise_list_checked("${exercise_list}" "${exercise_file}" exercise_list)
endif()
file(READ "${exercise_program}" exercise_program_text)
set(exercise_numbers)
set(exercise_folder "${PROJECT_BINARY_DIR}/exercises")
set(versions "${exercise_list}")
string(JSON exercise_count LENGTH "${exercise_list}")
set(i 0)
while(i LESS exercise_count)
    string(JSON number GET "${exercise_list}" ${i} number)
    list(APPEND exercise_numbers "${number}")
    set(exercise_${number}_index ${i})
    set(exercise_${number}_source "")
    set(exercise_${number}_problem "")
    string(JSON edits GET "${exercise_list}" ${i} edits)
    string(JSON edit_count LENGTH "${edits}")
    if(edit_count GREATER 0)
        set(applies false)
        exercise_apply("${exercise_program_text}" "${edits}" version)
        if(version_problem STREQUAL "")
            set(applies true)
            set(source "${exercise_folder}/${number}/main.cpp")
            set(exercise_${number}_source "${source}")
            # Written only when it differs, so that configuring again
            # rebuilds and records nothing that has not changed.
            file(WRITE "${source}.new" "${version_text}")
            configure_file("${source}.new" "${source}" COPYONLY)
            file(REMOVE "${source}.new")
            string(JSON versions SET "${versions}" ${i} changed "${version_changed}")
            string(JSON versions SET "${versions}" ${i} removed "${version_removed}")
        else()
            get_filename_component(program_name "${exercise_program}" NAME)
            if(version_problem STREQUAL "missing")
                set(why "its text is not in ${program_name}")
            else()
                set(why "its text is in ${program_name} more than once")
            endif()
            set(exercise_${number}_problem "exercise ${number}'s edit ${version_edit} "
                "does not apply to this ${program_name}: ${why}")
            string(JOIN "" exercise_${number}_problem ${exercise_${number}_problem})
            message(WARNING "${exercise_${number}_problem}. Exercise ${number} "
                "is left out of this build; its test, exercise.${number}, fails.")
        endif()
        string(JSON versions SET "${versions}" ${i} applies ${applies})
    endif()
    math(EXPR i "${i} + 1")
endwhile()
set(exercise_versions "${exercise_folder}/versions.json")
file(WRITE "${exercise_versions}.new" "${versions}\n")
configure_file("${exercise_versions}.new" "${exercise_versions}" COPYONLY)
file(REMOVE "${exercise_versions}.new")
unset(versions)

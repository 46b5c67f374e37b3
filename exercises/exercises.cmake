# Included by the tests and the web page: the list, exercises.json, read
# into exercise_list (its entries numbered 0 to exercise_last), configured
# anew when it changes; and exercise_source(NUMBER OUTPUT), a custom command
# that makes OUTPUT, main.cpp with exercise NUMBER's edits (apply.cmake), made
# anew when main.cpp or the list changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_LIST_DIR}/exercises.json")
file(READ "${CMAKE_CURRENT_LIST_DIR}/exercises.json" exercise_list)
string(JSON exercise_count LENGTH "${exercise_list}")
math(EXPR exercise_last "${exercise_count} - 1")

function(exercise_source number output)
    set(here "${PROJECT_SOURCE_DIR}/exercises")
    add_custom_command(OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" "-DINPUT=${PROJECT_SOURCE_DIR}/main.cpp"
                "-DOUTPUT=${output}" "-DNUMBER=${number}" -P "${here}/apply.cmake"
        DEPENDS "${PROJECT_SOURCE_DIR}/main.cpp" "${here}/exercises.json"
                "${here}/apply.cmake"
        VERBATIM)
endfunction()

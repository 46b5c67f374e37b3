# Included by the tests and the web page: exercise_source(NUMBER OUTPUT), a
# custom command that makes OUTPUT, main.cpp with exercise NUMBER's edits
# (apply.cmake), made anew when main.cpp or the list changes.
function(exercise_source number output)
    set(here "${PROJECT_SOURCE_DIR}/exercises")
    add_custom_command(OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" "-DINPUT=${PROJECT_SOURCE_DIR}/main.cpp"
                "-DOUTPUT=${output}" "-DNUMBER=${number}" -P "${here}/apply.cmake"
        DEPENDS "${PROJECT_SOURCE_DIR}/main.cpp" "${here}/exercises.json"
                "${here}/apply.cmake"
        VERBATIM)
endfunction()

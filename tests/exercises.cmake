# The README's exercises, from exercises/exercises.json: each edit of
# main.cpp that is to build is built as exercise-N, and each answer that is an
# output or a status is a test, exercise.N, labelled exercise. Included from
# tests/CMakeLists.txt.
set(exercises_dir "${PROJECT_SOURCE_DIR}/exercises")
include("${exercises_dir}/exercises.cmake")
# A run killed by SIGSEGV is one only natively on a Unix host, and where no
# sanitizer stops it first.
if(UNIX AND NOT CMAKE_CROSSCOMPILING AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    set(crash_runs_natively ON)
endif()
foreach(i RANGE ${exercise_last})
    string(JSON number GET "${exercise_list}" ${i} number)
    string(JSON edits LENGTH "${exercise_list}" ${i} edits)
    if(edits EQUAL 0)
        continue() # a prediction, with no program of its own
    endif()
    set(folder "${CMAKE_CURRENT_BINARY_DIR}/exercise-${number}")
    exercise_source(${number} "${folder}/main.cpp")
    string(JSON builds ERROR_VARIABLE none GET "${exercise_list}" ${i} answer builds)
    if(builds STREQUAL "OFF")
        # Compiled by the test, in its own folder, for the compiler's message.
        add_custom_target(exercise-${number}-source ALL DEPENDS "${folder}/main.cpp")
        set(message)
        if(CMAKE_CXX_COMPILER_ID MATCHES "^(AppleClang|Clang)$")
            string(JSON message GET "${exercise_list}" ${i} answer messages Clang)
        elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            string(JSON message GET "${exercise_list}" ${i} answer messages GNU)
        endif()
        if(message AND NOT CMAKE_CROSSCOMPILING)
            add_test(NAME exercise.${number}
                COMMAND "${BASH_PROGRAM}" ${CMAKE_CURRENT_SOURCE_DIR}/exercise_test.sh
                        --no-build "${message}" "${folder}"
                        "${CMAKE_CXX_COMPILER}" -std=c++17 -fsyntax-only)
            set_tests_properties(exercise.${number} PROPERTIES
                LABELS exercise TIMEOUT ${test_timeout})
        endif()
        continue()
    endif()
    add_executable(exercise-${number} "${folder}/main.cpp")
    target_link_libraries(exercise-${number} PRIVATE hi-there-options)
    # A learner's edit, built as a learner builds it: its warnings (an
    # exercise may recurse without end on purpose) are not errors.
    set_target_properties(exercise-${number} PROPERTIES
        COMPILE_WARNING_AS_ERROR OFF EXPORT_COMPILE_COMMANDS OFF
        RUNTIME_OUTPUT_DIRECTORY "${folder}")
    runs_alone(exercise-${number})
    string(JSON stdout ERROR_VARIABLE none GET "${exercise_list}" ${i} answer stdout)
    string(JSON status GET "${exercise_list}" ${i} answer status)
    string(JSON signal ERROR_VARIABLE none GET "${exercise_list}" ${i} answer signal)
    if(signal MATCHES "NOTFOUND$")
        set(signal)
    endif()
    if(signal AND NOT crash_runs_natively)
        continue()
    endif()
    if(signal)
        set(stdout -) # what reaches the output before the crash varies
    endif()
    add_test(NAME exercise.${number}
        COMMAND "${BASH_PROGRAM}" ${CMAKE_CURRENT_SOURCE_DIR}/exercise_test.sh
                "${stdout}" ${status} ${CMAKE_CROSSCOMPILING_EMULATOR}
                $<TARGET_FILE:exercise-${number}>)
    set_tests_properties(exercise.${number} PROPERTIES
        LABELS exercise TIMEOUT ${test_timeout})
endforeach()

# The README gives the same answers as the list.
add_test(NAME exercise.readme-answers
    COMMAND "${CMAKE_COMMAND}" "-DREADME=${PROJECT_SOURCE_DIR}/README.md"
            "-DEXERCISES=${exercises_dir}/exercises.json"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/exercise_readme.cmake")
set_tests_properties(exercise.readme-answers PROPERTIES LABELS exercise
    TIMEOUT ${test_timeout})

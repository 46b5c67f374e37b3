# The lesson's exercises (exercises/exercises.cmake made their versions of
# main.cpp): each version that is to build is built as exercise-N, and each
# answer that is an output or a status is a test, exercise.N, labelled
# exercise; so is each exercise whose edits do not apply to this main.cpp,
# a test that fails saying so. Included from tests/CMakeLists.txt.

# A run killed by SIGSEGV is one only natively on a Unix host, and where no
# sanitizer stops it first.
if(UNIX AND NOT CMAKE_CROSSCOMPILING AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    set(crash_runs_natively ON)
endif()
foreach(number IN LISTS exercise_numbers)
    set(i ${exercise_${number}_index})
    set(source "${exercise_${number}_source}")
    set(folder "${CMAKE_CURRENT_BINARY_DIR}/exercise-${number}")
    if(exercise_${number}_problem)
        # Drift between the list and main.cpp, or a learner's own edit of
        # main.cpp: a test that fails, naming the exercise, not a build.
        add_test(NAME exercise.${number}
            COMMAND "${CMAKE_COMMAND}" -E echo "${exercise_${number}_problem}")
        set_tests_properties(exercise.${number} PROPERTIES LABELS exercise
            FAIL_REGULAR_EXPRESSION "does not apply" TIMEOUT ${test_timeout})
        continue()
    elseif(source STREQUAL "")
        continue() # a prediction, with no program of its own
    endif()
    string(JSON builds ERROR_VARIABLE none GET "${exercise_list}" ${i} answer builds)
    if(builds STREQUAL "OFF")
        # Compiled by the test, in its own folder, for the compiler's message.
        set(message)
        if(CMAKE_CXX_COMPILER_ID MATCHES "^(AppleClang|Clang)$")
            string(JSON message GET "${exercise_list}" ${i} answer messages Clang)
        elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            string(JSON message GET "${exercise_list}" ${i} answer messages GNU)
        endif()
        if(message AND NOT CMAKE_CROSSCOMPILING)
            get_filename_component(source_folder "${source}" DIRECTORY)
            add_test(NAME exercise.${number}
                COMMAND "${BASH_PROGRAM}" ${CMAKE_CURRENT_SOURCE_DIR}/exercise_test.sh
                        --no-build "${message}" "${source_folder}"
                        "${CMAKE_CXX_COMPILER}" -std=c++17 -fsyntax-only)
            set_tests_properties(exercise.${number} PROPERTIES
                LABELS exercise TIMEOUT ${test_timeout})
        endif()
        continue()
    endif()
    add_executable(exercise-${number} "${source}")
    target_link_libraries(exercise-${number} PRIVATE hi-there-options)
    # A learner's edit, built as a learner builds it: its warnings are not
    # errors.
    set_target_properties(exercise-${number} PROPERTIES
        COMPILE_WARNING_AS_ERROR OFF EXPORT_COMPILE_COMMANDS OFF
        RUNTIME_OUTPUT_DIRECTORY "${folder}")
    # The warning that an exercise teaches (no base case: infinite
    # recursion) is the learner's to meet in that exercise, not in every
    # build; off in its copy, so that -Werror in CMAKE_CXX_FLAGS builds too.
    # A source's options come after the target's -Wall, which would turn it
    # on again.
    string(JSON warning ERROR_VARIABLE none GET "${exercise_list}" ${i} warning)
    if(NOT warning MATCHES "NOTFOUND$")
        set(quiet -Wno-${warning})
        if(MSVC AND warning STREQUAL "infinite-recursion")
            set(quiet /wd4717)
        elseif(MSVC)
            set(quiet)
        endif()
        set_source_files_properties("${source}" PROPERTIES COMPILE_OPTIONS "${quiet}")
    endif()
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
    # What the lesson says of clang 19's build of a run past the array: it
    # reads the program's own constants, the same bytes on every run.
    if(signal AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"
       AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 19)
        add_test(NAME exercise.${number}-same-bytes
            COMMAND "${BASH_PROGRAM}" -c [[
                counts=$(for run in 1 2 3; do "$1" </dev/null | wc -c; done | sort -u)
                echo "bytes out, in three runs: $counts"
                [ "$(wc -l <<<"$counts")" -eq 1 ] && [ "$counts" -gt 0 ]
            ]] same-bytes $<TARGET_FILE:exercise-${number}>)
        set_tests_properties(exercise.${number}-same-bytes PROPERTIES
            LABELS exercise TIMEOUT ${test_timeout})
    endif()
endforeach()

# The answers that gdb gives (exercise 9's frames, exercise 3's count of
# calls), on the Debug build that the lesson's debugger tests run on.
find_program(LESSON_GDB gdb)
if(lesson_build AND LESSON_GDB
   AND exercise_file STREQUAL "${PROJECT_SOURCE_DIR}/exercises/exercises.json")
    set(counted)
    foreach(number IN LISTS exercise_numbers)
        string(JSON calls ERROR_VARIABLE none GET "${exercise_list}"
            ${exercise_${number}_index} answer calls)
        if(NOT calls MATCHES "NOTFOUND$" AND TARGET exercise-${number})
            list(APPEND counted "${number}=$<TARGET_FILE:exercise-${number}>")
        endif()
    endforeach()
    list(JOIN counted "," counted)
    add_test(NAME lesson.exercise-answers ${lesson_configurations}
        COMMAND "${CMAKE_COMMAND}" "-DGDB=${LESSON_GDB}" "-DPROGRAM=$<TARGET_FILE:hi-there>"
                "-DPROGRAMS=${counted}" "-DEXERCISES=${exercise_file}"
                -P "${CMAKE_CURRENT_SOURCE_DIR}/exercise_gdb.cmake")
    set_tests_properties(lesson.exercise-answers PROPERTIES LABELS lesson
        TIMEOUT ${test_timeout})
endif()

# The lines of main.cpp that the lesson names are the ones it means.
add_test(NAME lesson.line-numbers
    COMMAND "${BASH_PROGRAM}" ${CMAKE_CURRENT_SOURCE_DIR}/lesson_lines.sh
            "${PROJECT_SOURCE_DIR}/LESSON.md" "${PROJECT_SOURCE_DIR}/main.cpp")
set_tests_properties(lesson.line-numbers PROPERTIES LABELS lesson TIMEOUT ${test_timeout})

# The lesson's C++ snippets are the code they show: main.cpp's lines, or an
# exercise's version's.
add_test(NAME lesson.snippets
    COMMAND "${BASH_PROGRAM}" ${CMAKE_CURRENT_SOURCE_DIR}/lesson_snippets.sh
            "${PROJECT_SOURCE_DIR}/LESSON.md" "${PROJECT_SOURCE_DIR}/main.cpp"
            "${PROJECT_BINARY_DIR}/exercises")
set_tests_properties(lesson.snippets PROPERTIES LABELS lesson TIMEOUT ${test_timeout})

# A list of exercises with a fault is told when configuring, by file,
# exercise and field: a table of such lists.
add_test(NAME exercise.lists-checked
    COMMAND "${BASH_PROGRAM}" "${CMAKE_CURRENT_SOURCE_DIR}/exercise_list_test.sh"
            "${CMAKE_COMMAND}")
set_tests_properties(exercise.lists-checked PROPERTIES LABELS exercise TIMEOUT ${test_timeout})

# The lesson gives the same answers as the list.
if(exercise_file STREQUAL "${PROJECT_SOURCE_DIR}/exercises/exercises.json"
   AND EXISTS "${exercise_file}")
    add_test(NAME exercise.lesson-answers
        COMMAND "${CMAKE_COMMAND}" "-DLESSON=${PROJECT_SOURCE_DIR}/LESSON.md"
                "-DEXERCISES=${exercise_file}"
                -P "${CMAKE_CURRENT_SOURCE_DIR}/exercise_lesson.cmake")
    set_tests_properties(exercise.lesson-answers PROPERTIES LABELS exercise
        TIMEOUT ${test_timeout})
endif()
# Each exercise's prediction, which the page asks first, has the list's
# answer as its right choice; and the check finds a wrong one of each kind.
if(EXISTS "${exercise_file}")
    set(every_prediction OFF)
    if(exercise_file STREQUAL "${PROJECT_SOURCE_DIR}/exercises/exercises.json")
        set(every_prediction ON) # the lesson's own list asks at every exercise
    endif()
    add_test(NAME exercise.predictions
        COMMAND "${CMAKE_COMMAND}" "-DEXERCISES=${exercise_file}" "-DEVERY=${every_prediction}"
                -P "${CMAKE_CURRENT_SOURCE_DIR}/exercise_predictions.cmake")
    add_test(NAME exercise.predictions-checked
        COMMAND "${CMAKE_COMMAND}"
                "-DEXERCISES=${CMAKE_CURRENT_SOURCE_DIR}/wrong_predictions.json"
                -P "${CMAKE_CURRENT_SOURCE_DIR}/exercise_predictions.cmake")
    set_tests_properties(exercise.predictions exercise.predictions-checked PROPERTIES
        LABELS exercise TIMEOUT ${test_timeout})
    # Each kind's wrong choice named, in the list's order.
    set_tests_properties(exercise.predictions-checked PROPERTIES PASS_REGULAR_EXPRESSION
        "exercise out: its right choice.*exercise signal: its right choice.*exercise build: its right choice.*exercise frames: its right choice")
endif()

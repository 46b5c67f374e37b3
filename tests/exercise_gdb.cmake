# Checks the answers of the lesson's exercises that gdb gives, on a Debug
# build, against exercises/exercises.json, so that neither the list nor the
# lesson can keep numbers that main.cpp no longer has: each answer's
# "frames" (bt at the breakpoint on printArray where x is the first frame's),
# and each answer's "calls" (how many times printArray is called, in the
# exercise's own program, exercise-N).
#
#   cmake -DGDB=gdb -DPROGRAM=hi-there -DPROGRAMS=N=exercise-N,...
#         -DEXERCISES=exercises.json -P exercise_gdb.cmake
# PROGRAMS names the program of each exercise with "calls".
file(READ "${EXERCISES}" list)
string(JSON count LENGTH "${list}")
set(problems)
set(i 0)
set(checked 0)
while(i LESS count)
    string(JSON number GET "${list}" ${i} number)
    string(JSON frames ERROR_VARIABLE none GET "${list}" ${i} answer frames)
    if(NOT frames MATCHES "NOTFOUND$")
        string(JSON first GET "${frames}" 0)
        string(REGEX MATCH "x=([0-9]+)" _ "${first}")
        execute_process(COMMAND "${GDB}" -q -nx -batch
                -ex "break printArray if x == ${CMAKE_MATCH_1}" -ex run -ex bt "${PROGRAM}"
            OUTPUT_VARIABLE output ERROR_VARIABLE output ENCODING UTF-8)
        # Each frame of the backtrace as the list writes it: "printArray x=4
        # line 45", "main line 17".
        string(REGEX MATCHALL "\n#[0-9]+ [^\n]*" lines "${output}")
        set(got)
        foreach(line IN LISTS lines)
            if(line MATCHES "printArray \\([^)]*x=([0-9]+)\\) at [^:]*:([0-9]+)")
                list(APPEND got "printArray x=${CMAKE_MATCH_1} line ${CMAKE_MATCH_2}")
            elseif(line MATCHES " main \\(\\) at [^:]*:([0-9]+)")
                list(APPEND got "main line ${CMAKE_MATCH_1}")
            endif()
        endforeach()
        string(JSON length LENGTH "${frames}")
        set(want)
        set(k 0)
        while(k LESS length)
            string(JSON frame GET "${frames}" ${k})
            list(APPEND want "${frame}")
            math(EXPR k "${k} + 1")
        endwhile()
        if(NOT got STREQUAL want)
            string(APPEND problems "\n  exercise ${number}: gdb shows ${got}, the list ${want}")
        endif()
        math(EXPR checked "${checked} + 1")
    endif()
    string(JSON calls ERROR_VARIABLE none GET "${list}" ${i} answer calls)
    if(NOT calls MATCHES "NOTFOUND$")
        string(REGEX MATCH "(^|,)${number}=([^,]*)" _ "${PROGRAMS}")
        set(program "${CMAKE_MATCH_2}")
        execute_process(COMMAND "${GDB}" -q -nx -batch -ex "break printArray"
                -ex "ignore 1 1000000" -ex run -ex "info breakpoints" "${program}"
            OUTPUT_VARIABLE output ERROR_VARIABLE output ENCODING UTF-8)
        if(NOT output MATCHES "already hit ([0-9]+) time")
            string(APPEND problems "\n  exercise ${number}: gdb counted no call of "
                "printArray in ${program}: ${output}")
        elseif(NOT CMAKE_MATCH_1 EQUAL calls)
            string(APPEND problems "\n  exercise ${number}: printArray is called "
                "${CMAKE_MATCH_1} times, the list says ${calls}")
        endif()
        math(EXPR checked "${checked} + 1")
    endif()
    math(EXPR i "${i} + 1")
endwhile()
if(problems)
    message(FATAL_ERROR "The exercises' answers differ from what gdb shows:${problems}")
endif()
message(STATUS "${checked} answers are what gdb shows")

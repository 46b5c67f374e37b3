# What an exercise's version does without the recorder, at build time, for
# the page: for a version that must not build (MODE build), the compiler's
# message, compiled as main.cpp from its own folder so that no path of this
# machine is in it, with the compiler's name first; for a run (MODE run),
# how the program ends, run natively with its output thrown away (its bytes,
# read from other memory, would differ from run to run). Writes OUTPUT, JSON.
#
#   cmake -DMODE=build -DCXX=... -DFOLDER=... -DOUTPUT=... -P exercise_outcome.cmake
#   cmake -DMODE=run -DPROGRAM=... -DOUTPUT=... -P exercise_outcome.cmake
# json_string(VARIABLE TEXT): TEXT as a JSON string, quotes and all.
function(json_string variable text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(REPLACE "\n" "\\n" text "${text}")
    string(REPLACE "\t" "\\t" text "${text}")
    set(${variable} "\"${text}\"" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "build")
    execute_process(COMMAND "${CXX}" --version OUTPUT_VARIABLE version)
    string(REGEX REPLACE "\n.*" "" version "${version}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C
            "${CXX}" -std=c++17 -fsyntax-only main.cpp
        WORKING_DIRECTORY "${FOLDER}" RESULT_VARIABLE failed
        ERROR_VARIABLE message OUTPUT_VARIABLE message)
    if(NOT failed)
        message(FATAL_ERROR "${FOLDER}/main.cpp compiled, though its exercise "
            "says it does not")
    endif()
    json_string(version "${version}")
    json_string(message "${message}")
    set(json "{\"compiler\": ${version}, \"message\": ${message}}")
elseif(MODE STREQUAL "run")
    execute_process(COMMAND "${PROGRAM}" OUTPUT_QUIET ERROR_QUIET
        RESULT_VARIABLE ended)
    json_string(ended "${ended}")
    set(json "{\"ended\": ${ended}}")
else()
    message(FATAL_ERROR "MODE is build or run, not ${MODE}")
endif()
file(WRITE "${OUTPUT}" "${json}\n")

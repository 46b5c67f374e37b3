# Prints the name of each workflow preset in CMakePresets.json, one a line,
# for .ci/run, which runs a suite for each.
#
#   usage: cmake -P .ci/workflow-presets.cmake
file(READ "${CMAKE_CURRENT_LIST_DIR}/../CMakePresets.json" presets)
string(JSON count LENGTH "${presets}" workflowPresets)
set(i 0)
while(i LESS count)
    string(JSON name GET "${presets}" workflowPresets ${i} name)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${name}")
    math(EXPR i "${i} + 1")
endwhile()

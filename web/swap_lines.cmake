# Writes INPUT to OUTPUT with printArray's two lines swapped, so that each
# call recurses first and writes after: for the test that the page's steps
# follow the source they were recorded from.
file(READ "${INPUT}" text)
set(write "    cout << str[x] << \",\";\n")
set(recurse "    printArray(str, x + 1);\n")
string(FIND "${text}" "${write}${recurse}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${INPUT} has no two lines of printArray to swap")
endif()
string(REPLACE "${write}${recurse}" "${recurse}${write}" text "${text}")
file(WRITE "${OUTPUT}" "${text}")

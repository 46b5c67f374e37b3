# Runs a command and writes its standard output to a file, failing if the
# command fails: a redirection that works with every generator and shell.
#
#   cmake "-DCOMMAND=COMMAND;ARGUMENT..." -DOUTPUT=FILE -P output_to_file.cmake
#
# (The command is a list, not words after the script's name, which cmake
# would take for its own options when they begin with a dash.)
execute_process(COMMAND ${COMMAND} OUTPUT_FILE "${OUTPUT}"
    RESULT_VARIABLE failed)
if(failed)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "${COMMAND} failed: ${failed}")
endif()

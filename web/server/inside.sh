# shellcheck shell=sh
# What the step server runs inside its sandbox, as sh: compiles main.cpp in
# the sandbox's own folder, then records its run, each under its limits,
# and writes what came of it to standard output in parts, each after a line
# "@@MARK NAME" with a line end before it, MARK the server's for this run:
#   compiled STATUS MS   the compiler's messages (their first 64 KB)
#   recorded STATUS MS   the recorder's last words (its last 4 KB)
#   steps, run           the record (steps.json, run.json), where there is one
# (MS: the milliseconds since the sandbox began, at that part.)
# The limits come in the environment: HI_THERE_COMPILE_LIMITS and
# HI_THERE_RECORD_LIMITS for prlimit, HI_THERE_PROGRAM_LIMITS for the
# program itself, which gdb starts through prlimit.
cd /work || exit 1
mkdir tmp
# Milliseconds since the sandbox started, for the server's log.
began=$(date +%s%N)
elapsed() { echo $((($(date +%s%N) - began) / 1000000)); }
# The compiler's messages in the C locale, as the build gives an exercise's
# (plain quotes, English).
# shellcheck disable=SC2086 # each LIMITS is prlimit's options, apart
LC_ALL=C prlimit $HI_THERE_COMPILE_LIMITS -- "$HI_THERE_CXX" -std=c++17 -g -O0 \
    -fdiagnostics-color=never -o program main.cpp >compiled.txt 2>&1
status=$?
printf "\n@@%s compiled %s %s\n" "$HI_THERE_MARK" "$status" "$(elapsed)"
head -c 65536 compiled.txt
[ "$status" -eq 0 ] || exit 0
rm -f compiled.txt
# Standard input, where the run is given one.
if [ -s input.txt ]; then
    export HI_THERE_INPUT=/work/input.txt
fi
# shellcheck disable=SC2086
HI_THERE_STEPS=/work/steps.json HI_THERE_RUN=/work/run.json \
    prlimit $HI_THERE_RECORD_LIMITS -- gdb -q -nx -batch \
    -ex "maint set worker-threads 0" \
    -ex "set exec-wrapper prlimit $HI_THERE_PROGRAM_LIMITS --" \
    -x /sandbox/record_steps.py program >recorded.txt 2>&1
status=$?
printf "\n@@%s recorded %s %s\n" "$HI_THERE_MARK" "$status" "$(elapsed)"
tail -c 4096 recorded.txt
[ "$status" -eq 0 ] || exit 0
printf "\n@@%s steps\n" "$HI_THERE_MARK"
cat steps.json
printf "\n@@%s run\n" "$HI_THERE_MARK"
cat run.json

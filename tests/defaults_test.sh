#!/usr/bin/env bash
# Checks the build's defaults as users whose machines CI does not imitate meet
# them: a system without the static libraries (as Fedora is by default),
# sanitizer flags, a multi-configuration generator, no GoogleTest and no
# network, a gdb without Python, the oldest CMake the project claims, the
# lesson's debugger sessions on a learner's builds, a learner's edits of main.cpp, a "#" in the checkout's path, a teacher's
# own program's page, one that reads its input, and a plain install. Each case configures and builds the source tree afresh in a
# scratch folder.
#
#   usage: tests/defaults_test.sh       (from anywhere in the repository)
#
# Needs g++, CMake, Ninja and readelf. Exits 1 at the first case that fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# shellcheck source=cmake/test-helpers.sh
source "$source/cmake/test-helpers.sh"
begin() {
    what=$1
    printf -- '-- %s\n' "$what"
}
# The program's bytes, standard error and status, as the process tests check.
runs() { bash "$source/tests/process_test.sh" stdout-file "$1" >/dev/null; }
# Whole outputs are searched, not pipes, which grep -q would close early.
linked_dynamically() { [[ $(readelf -l "$1") == *"program interpreter"* ]]; }
has_debug_info() { [[ $(readelf -S "$1") == *.debug_info* ]]; }
# builds_without FOLDER TEST WHAT: the build configured in FOLDER builds,
# and its test run passes with TEST reported as not run, for WHAT, and the
# process tests run.
builds_without() {
    cmake --build "$1" >/dev/null || fail "build"
    ctest --test-dir "$1" --output-on-failure >"$scratch/log" ||
        fail "ctest: $(cat "$scratch/log")"
    grep -q "${2//./\\.} (Skipped)" "$scratch/log" ||
        fail "the test run does not report $3 as not run"
    grep -qE 'process\.stdout-file .* Passed' "$scratch/log" ||
        fail "the process tests did not run"
}
# says FILE TEXT: CMake's message in FILE holds TEXT, however CMake wrapped
# its lines (at the terminal's width, so the longer a path, the sooner).
says() { tr -s ' \n' '  ' <"$1" | grep -qF -- "$2"; }
# copy_source FOLDER: the tracked files, as a fresh clone has them, in FOLDER.
copy_source() {
    mkdir -p "$1"
    git ls-files -z | xargs -0 cp --parents -t "$1"
}

begin "a compiler that cannot link statically"
# Stands in for Fedora's and openSUSE's g++ without glibc-static and
# libstdc++-static: any link with -static fails, as it does there.
cat >"$scratch/c++" <<'EOF'
#!/bin/sh
for arg; do
    [ "$arg" != -static ] || { echo "ld: cannot find -lc" >&2; exit 1; }
done
exec g++ "$@"
EOF
chmod +x "$scratch/c++"
cmake -S . -B "$scratch/nostatic" -G Ninja -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_COMPILER="$scratch/c++" >"$scratch/log" ||
    fail "configure: $(cat "$scratch/log")"
grep -q 'linked dynamically: a static C++ program does not link here' \
    "$scratch/log" || fail "no status line says why the link is dynamic"
cmake --build "$scratch/nostatic" >/dev/null || fail "build"
runs "$scratch/nostatic/hi-there" || fail "run"
linked_dynamically "$scratch/nostatic/hi-there" || fail "not dynamic"
if cmake -S . -B "$scratch/nostatic-on" -G Ninja -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_COMPILER="$scratch/c++" -DHI_THERE_STATIC=ON \
    >/dev/null 2>"$scratch/err"; then
    fail "HI_THERE_STATIC=ON configured, though it cannot link"
fi
grep -q 'glibc-static' "$scratch/err" ||
    fail "HI_THERE_STATIC=ON stopped without saying what to install"

begin "the lesson's debugger sessions where learners run them"
# A dynamically linked Debug build (Fedora's without glibc-static) with
# DEBUGINFOD_URLS set (as Ubuntu sets it; here a loopback address, which
# nothing answers), and clang's Debug build (a macOS learner's compiler):
# the lesson's command for its tests, run in each, passes both sessions.
for compiler in g++ clang++; do
    command -v "$compiler" >/dev/null || continue
    cmake -S . -B "$scratch/lesson-$compiler" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DBUILD_TESTING=ON -DHI_THERE_STATIC=OFF -DCMAKE_CXX_COMPILER="$compiler" \
        >/dev/null || fail "configure with $compiler"
    cmake --build "$scratch/lesson-$compiler" >/dev/null || fail "build with $compiler"
    DEBUGINFOD_URLS=http://127.0.0.1:9 ctest --test-dir "$scratch/lesson-$compiler" \
        -L lesson --output-on-failure >"$scratch/log" ||
        fail "$compiler: $(cat "$scratch/log")"
    sessions=(gdb)
    if command -v lldb-19 >/dev/null || command -v lldb >/dev/null; then
        sessions+=(lldb)
    fi
    for session in "${sessions[@]}"; do
        grep -qE "lesson\.$session \.+ +Passed" "$scratch/log" ||
            fail "$compiler: lesson.$session did not pass: $(cat "$scratch/log")"
    done
done

begin "the default build statically linked where it can be"
cmake -S . -B "$scratch/default" -G Ninja -DBUILD_TESTING=OFF >/dev/null
cmake --build "$scratch/default" >/dev/null
! linked_dynamically "$scratch/default/hi-there" || fail "not static"

begin "sanitizer flags with the other options left at their defaults"
cmake -S . -B "$scratch/asan" -G Ninja -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS=-fsanitize=address,undefined >/dev/null || fail "configure"
cmake --build "$scratch/asan" >/dev/null || fail "build"
runs "$scratch/asan/hi-there" || fail "run"

begin "a multi-configuration generator"
multi=$scratch/multi
# The README's two commands as written, but for the generator.
cmake -S . -B "$multi" -G "Ninja Multi-Config" -DBUILD_TESTING=ON >/dev/null
cmake --build "$multi" -j --config Release >/dev/null || fail "build Release"
"$multi/hi-there" >/dev/null || fail "run ./build/hi-there"
ctest --test-dir "$multi" -C Release --output-on-failure >"$scratch/log" ||
    fail "ctest -C Release: $(cat "$scratch/log")"
cmake --build "$multi" -j --config Debug >/dev/null || fail "build Debug"
has_debug_info "$multi/Debug/hi-there" || fail "Debug has no debug information"
! has_debug_info "$multi/hi-there" || fail "Debug overwrote the Release program"
cmake --install "$multi" --config Release --prefix "$scratch/multi-installed" \
    >/dev/null
! has_debug_info "$scratch/multi-installed/bin/hi-there" ||
    fail "install --config Release installed a program with debug information"
[[ $(ctest --test-dir "$multi" -C Debug --show-only=json-v1) == \
    *'/Debug/hi-there"'* ]] || fail "ctest -C Debug does not test the Debug program"
[[ $(ctest --test-dir "$multi" -C Debug -N) == *lesson.gdb*lesson.lldb* ]] ||
    fail "ctest -C Debug has no debugger sessions"

begin "no GoogleTest and no network"
# A proxy that refuses every connection stands in for a machine offline.
offline=$scratch/offline
https_proxy=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 \
    cmake -S . -B "$offline" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    >/dev/null 2>"$scratch/err" || fail "configure: $(cat "$scratch/err")"
grep -q 'libgtest-dev' "$scratch/err" || fail "no warning names the fix"
builds_without "$offline" unit.GoogleTest-not-found "the unit tests"

begin "the oldest CMake claimed, under its own policies"
# The source with its minimum stated bare, so that the policies are 3.20's.
old=$scratch/old-source
copy_source "$old"
sed -i 's/^cmake_minimum_required(VERSION \([0-9.]*\)\.\.\.[0-9.]*)/cmake_minimum_required(VERSION \1)/' \
    "$old/CMakeLists.txt"
grep -q '^cmake_minimum_required(VERSION [0-9.]*)$' "$old/CMakeLists.txt" ||
    fail "could not take the policy range out"
cmake -S "$old" -B "$scratch/old" -G Ninja -DBUILD_TESTING=OFF >/dev/null
commands=$(grep '"command"' "$scratch/old/compile_commands.json") ||
    fail "no compile commands"
if grep -v -- '-std=c++17' <<<"$commands"; then
    fail "a compile command lacks -std=c++17"
fi

begin "a build in the source folder"
copy_source "$scratch/in-source"
if cmake -S "$scratch/in-source" -B "$scratch/in-source" -DBUILD_TESTING=OFF \
    >/dev/null 2>"$scratch/err"; then
    fail "configured in the source folder"
fi
grep -q 'cmake -S . -B' "$scratch/err" ||
    fail "no message says how to build out of tree: $(cat "$scratch/err")"
grep -q 'CMakeCache.txt' "$scratch/err" ||
    fail "no message says what to delete: $(cat "$scratch/err")"

begin "a changelog entry with every kind of character, on a leap day"
# Markdown's marks, shell and CMake metacharacters, a macro sign for the RPM's
# build file, a non-ASCII letter: each reaches both packages' changelogs as is.
# The entry's date, 29 February, is the manual page's and both changelogs',
# with its day of the week, as date(1) gives them.
changes=$scratch/changes-source
copy_source "$changes"
# shellcheck disable=SC2016 # the $ is part of the text
line='- Fix issue #12: `printArray` & <cout> | 100% café; a "b" \n $HOME'
day=2024-02-29
LINE=$line DAY=$day awk '/^## [0-9.]+ \(/ { sub(/\(.*\)/, "(" ENVIRON["DAY"] ")"); print;
    print ""; print ENVIRON["LINE"]; next } { print }' CHANGELOG.md >"$changes/CHANGELOG.md"
cmake -S "$changes" -B "$scratch/changes" -G Ninja -DBUILD_TESTING=OFF \
    -DHI_THERE_STATIC=OFF >/dev/null || fail "configure"
grep -qxF "  * ${line#- }" "$scratch/changes/changelog" ||
    fail "the .deb's changelog lost it: $(cat "$scratch/changes/changelog")"
grep -qxF -- "- ${line#- }" <(sed 's/%%/%/g' "$scratch/changes/rpm-changelog") ||
    fail "the RPM's changelog lost it: $(cat "$scratch/changes/rpm-changelog")"
deb_date=$(LC_ALL=C date -u -d "$day" '+%a, %d %b %Y 00:00:00 +0000')
rpm_date=$(LC_ALL=C date -u -d "$day" '+%a %b %d %Y')
grep -q "^ -- .*>  $deb_date\$" "$scratch/changes/changelog" ||
    fail "the .deb's changelog is not dated $deb_date: $(tail -n 1 "$scratch/changes/changelog")"
grep -q "^\* $rpm_date " "$scratch/changes/rpm-changelog" ||
    fail "the RPM's changelog is not dated $rpm_date: $(head -n 1 "$scratch/changes/rpm-changelog")"
grep -q "^\.TH HI-THERE 1 $day " "$scratch/changes/hi-there.1" ||
    fail "the manual page is not dated $day: $(head -n 1 "$scratch/changes/hi-there.1")"
if command -v dpkg-deb >/dev/null && command -v rpmbuild >/dev/null; then
    cmake --build "$scratch/changes" >/dev/null || fail "build"
    (cd "$scratch/changes" && cpack -G "DEB;RPM" >"$scratch/log" 2>&1) ||
        fail "cpack: $(cat "$scratch/log")"
    dpkg-deb --fsys-tarfile "$scratch/changes"/hi-there_*.deb |
        tar -xOf - ./usr/share/doc/hi-there/changelog.gz | gzip -d |
        grep -qxF "  * ${line#- }" || fail "the .deb holds another changelog"
    rpm -qp --changelog "$scratch/changes"/hi-there-*.rpm 2>/dev/null |
        grep -qxF -- "- ${line#- }" || fail "the RPM holds another changelog"
fi
printf '# Changes\n\n## %s (2026-01-01)\n\n- One change.\nFixed things.\n' \
    "$(sed -n 's/^project(hi-there VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" \
    >"$changes/CHANGELOG.md"
if cmake -S "$changes" -B "$scratch/changes-bad" -DBUILD_TESTING=OFF \
    >/dev/null 2>"$scratch/err"; then
    fail "an entry that is not a list configured"
fi
grep -q 'Fixed things' "$scratch/err" ||
    fail "the error does not show the line: $(cat "$scratch/err")"

begin "the WASI build with the npm registry out of reach"
# As above, and with an empty cache of npm's own, which could stand in for
# the registry; GoogleTest, not downloaded either, is left out too.
offline=$scratch/wasi-offline
https_proxy=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 \
    npm_config_cache=$scratch/npm-cache cmake -S . -B "$offline" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    >/dev/null 2>"$scratch/err" || fail "configure: $(cat "$scratch/err")"
grep -q 'the web page is left out' "$scratch/err" ||
    fail "no warning says the page is left out: $(cat "$scratch/err")"
grep -q 'HI_THERE_WEB=OFF' "$scratch/err" || fail "the warning names no fix"
builds_without "$offline" web.page-not-built "the page's tests"

# page_without_steps NAME GDB WARNING: a WASI build whose gdb is GDB warns
# WARNING, builds, and makes the page without steps.
page_without_steps() {
    cmake -S . -B "$scratch/$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake \
        -DBUILD_TESTING=OFF -DGDB_PROGRAM="$2" \
        >/dev/null 2>"$scratch/err" || fail "configure: $(cat "$scratch/err")"
    grep -q "$3" "$scratch/err" ||
        fail "no warning says \"$3\": $(cat "$scratch/err")"
    cmake --build "$scratch/$1" >/dev/null || fail "build"
    grep -qF '<p id="no-steps" class="problem">This page was built without' \
        "$scratch/$1/web/hi-there.html" || fail "the page has steps, or does not say it lacks them"
    if grep -qF 'id="steps"' "$scratch/$1/web/hi-there.html"; then
        fail "the page without steps carries steps"
    fi
}

begin "the WASI build without gdb"
page_without_steps wasi-nogdb "$scratch/no-gdb" 'without its step view'

begin "the WASI build with a gdb without Python"
# As Debian's gdb-minimal answers a Python command, status and all.
printf '%s\n' '#!/bin/sh' \
    'echo "Python scripting is not supported in this copy of GDB." >&2' \
    'exit 1' >"$scratch/gdb-minimal"
chmod +x "$scratch/gdb-minimal"
page_without_steps wasi-nopython "$scratch/gdb-minimal" 'gdb without Python'

begin "a learner's edit of main.cpp, under -Werror"
# Exercise 4's loop, written into main.cpp as the lesson asks: every build
# still configures and builds, warnings as errors and all (exercise 6's copy,
# which recurses for ever, included); the program's own tests pass, and each
# exercise whose edit no longer applies fails by name, saying why.
copy_source "$scratch/edited"
# shellcheck disable=SC2016 # CMake's variables, for CMake to expand
printf '%s\n' 'cmake_minimum_required(VERSION 3.20)' 'include(exercises/apply.cmake)' \
    'file(READ exercises/exercises.json list)' \
    'string(JSON edits GET "${list}" 3 edits) # exercise 4' \
    'file(READ main.cpp text)' 'exercise_apply("${text}" "${edits}" loop)' \
    'file(WRITE main.cpp "${loop_text}")' >"$scratch/loop.cmake"
(cd "$scratch/edited" && cmake -P "$scratch/loop.cmake")
grep -q 'for (; str\[x\]' "$scratch/edited/main.cpp" || fail "exercise 4's edit made no loop"
cmake -S "$scratch/edited" -B "$scratch/edited/build" -G Ninja -DBUILD_TESTING=ON \
    -DCMAKE_CXX_FLAGS=-Werror >/dev/null 2>"$scratch/err" || fail "configure: $(cat "$scratch/err")"
says "$scratch/err" "exercise 4's edit 0 does not apply to this main.cpp" ||
    fail "no warning names exercise 4: $(cat "$scratch/err")"
cmake --build "$scratch/edited/build" >"$scratch/log" 2>&1 || fail "build: $(cat "$scratch/log")"
ctest --test-dir "$scratch/edited/build" -L 'unit|process' >"$scratch/log" ||
    fail "the program's tests: $(cat "$scratch/log")"
if ctest --test-dir "$scratch/edited/build" -R '^exercise\.4$' --output-on-failure \
    >"$scratch/log"; then
    fail "exercise.4 passed, though its edit does not apply"
fi
grep -q "exercise 4's edit 0 does not apply to this main.cpp" "$scratch/log" ||
    fail "exercise.4 does not say why it fails: $(cat "$scratch/log")"

begin "a printArray the unit tests cannot call, and an empty list"
# printArray taking an int* (and main passing it one) compiles; the unit
# tests, which call printArray(char*, int), fail by name, not at the link.
# An empty list of exercises configures, with no exercise tests.
copy_source "$scratch/signature"
sed -i 's/void printArray(char\* str, int x)/void printArray(const int* str, int x)/
    s/char myString\[\] = "Hi there!";/const int myString[] = {72, 105, 0};/
    s/cout << str\[x\] << ",";/cout << static_cast<char>(str[x]) << ",";/' \
    "$scratch/signature/main.cpp"
echo '[]' >"$scratch/signature/exercises/exercises.json"
cmake -S "$scratch/signature" -B "$scratch/signature/build" -G Ninja \
    -DBUILD_TESTING=ON >/dev/null 2>"$scratch/err" || fail "configure: $(cat "$scratch/err")"
cmake --build "$scratch/signature/build" >"$scratch/log" 2>&1 ||
    fail "build: $(cat "$scratch/log")"
[ "$("$scratch/signature/build/hi-there")" = "H,i," ] || fail "the edited program's output"
if ctest --test-dir "$scratch/signature/build" -L unit --output-on-failure >"$scratch/log"; then
    fail "the unit tests passed, with no printArray they can call"
fi
if ! grep -q "unit.printArray-callable .*Failed" "$scratch/log" ||
    ! grep -qF "cannot be called as printArray(char*, int)" "$scratch/log"; then
    fail "no test says printArray cannot be called: $(cat "$scratch/log")"
fi
ctest --test-dir "$scratch/signature/build" -N >"$scratch/log"
if grep -q 'exercise\.[0-9]' "$scratch/log"; then
    fail "an empty list gives exercise tests: $(cat "$scratch/log")"
fi

begin "a checkout whose path has a #"
# Refused at once with tests, naming the path; the program alone builds.
copy_source "$scratch/a #b"
if cmake -S "$scratch/a #b" -B "$scratch/hash-tests" -G Ninja -DBUILD_TESTING=ON \
    >/dev/null 2>"$scratch/err"; then
    fail "a build with tests configured in $scratch/a #b"
fi
says "$scratch/err" "The path $scratch/a #b has a \"#\" in it" ||
    fail "the refusal does not name the path: $(cat "$scratch/err")"
cmake -S "$scratch/a #b" -B "$scratch/hash-program" -G Ninja -DBUILD_TESTING=OFF \
    >/dev/null 2>"$scratch/err" || fail "configure without tests: $(cat "$scratch/err")"
cmake --build "$scratch/hash-program" >/dev/null || fail "build without tests"
runs "$scratch/hash-program/hi-there"

begin "a teacher's own program's page, with a list of its own"
# The page of web/programs/factorial.cpp, made by the one command that
# web/README.md gives, with CMake's default generator (Unix Makefiles here,
# which makes no folder for a command's output), and a list of five
# exercises: one that applies, one that does not build (its message naming
# factorial.cpp), two that do not apply, one whose text is missing and one
# whose text stands twice (each said as such), and one that runs until the
# system kills it, told in its own words, not the lesson's. It is named
# for its file, titled from its first comment, with its steps and its
# exercises in it.
own=$scratch/teacher
printf '%s\n' '[{"number": "1", "title": "Five", "task": "Compute factorial(5).",' \
    '  "edits": [{"find": "factorial(4);", "replace": "factorial(5);"}],' \
    '  "answer": {"stdout": "120\n", "status": 0}},' \
    ' {"number": "2", "title": "Broken", "task": "Leave out a semicolon.",' \
    '  "edits": [{"find": "factorial(4);", "replace": "factorial(4)"}],' \
    '  "answer": {"builds": false, "messages": {"GNU": "expected", "Clang": "expected"}}},' \
    ' {"number": "3", "title": "Elsewhere", "task": "An edit of another program.",' \
    '  "edits": [{"find": "printArray", "replace": "print"}],' \
    '  "answer": {"stdout": "", "status": 0}},' \
    ' {"number": "4", "title": "Twice", "task": "An edit whose text stands twice.",' \
    '  "edits": [{"find": "n - 1", "replace": "n - 2"}],' \
    '  "answer": {"stdout": "", "status": 0}},' \
    ' {"number": "5", "title": "Bottomless", "task": "Take out the base case.",' \
    '  "edits": [{"find": "n <= 1", "replace": "n < -1000000000"}],' \
    '  "answer": {"signal": "SIGSEGV", "status": 139}}]' >"$scratch/list.json"
env -u CMAKE_GENERATOR cmake -S . -B "$own" -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake \
    -DBUILD_TESTING=OFF -DHI_THERE_PAGE_SOURCE="$source/web/programs/factorial.cpp" \
    -DHI_THERE_EXERCISES="$scratch/list.json" >/dev/null 2>"$scratch/err" ||
    fail "configure: $(cat "$scratch/err")"
says "$scratch/err" "exercise 3's edit 0 does not apply to this factorial.cpp: its text is not in factorial.cpp" ||
    fail "no warning says exercise 3's text is missing: $(cat "$scratch/err")"
says "$scratch/err" "exercise 4's edit 0 does not apply to this factorial.cpp: its text is in factorial.cpp more than once" ||
    fail "no warning says exercise 4's text stands twice: $(cat "$scratch/err")"
cmake --build "$own" >"$scratch/log" 2>&1 || fail "build: $(cat "$scratch/log")"
if [ ! -f "$own/web/site/index.html" ] || [ ! -f "$own/web/site/factorial.wasm.gz" ]; then
    fail "the site holds $(ls "$own/web/site")"
fi
grep -q '<title>Factorial</title>' "$own/web/factorial.html" ||
    fail "the page is not titled from the program's first comment"
# shellcheck disable=SC2016 # JavaScript's own template strings
node -e '
const html = require("fs").readFileSync(process.argv[1], "utf8");
const data = (id) => JSON.parse(require("zlib").gunzipSync(Buffer.from(new RegExp(
  `id="${id}">([^<]*)<`).exec(html)[1], "base64")));
const { steps, said } = data("steps");
// How the run ended, as its last step says it.
const ended = said.at(-1);
// Each version: its exercise, whether it is offered, its outcome (the
// compiler left unnamed, which varies) and whether it carries the message
// from the compiler, naming factorial.cpp, not main.cpp.
const versions = data("versions").map((v) => [v.exercise, v.available,
  v.outcome?.replace(/compiler \(.*\)/, "compiler (CXX)") ?? null,
  /expected/.test(v.message ?? "") && /^factorial\.cpp:\d+:/m.test(v.message)]);
const expected = [["1", true, "Its output: \"120\\n\" (4 bytes); its exit status: 0.", false],
  ["2", true, "This version does not build. The compiler (CXX) says:", true],
  ["3", false, null, false], ["4", false, null, false],
  ["5", true, "The steps stop at step 2000, with the run still going. Run natively, the " +
    "program ends with SIGSEGV, a segmentation fault: the shell reports status 139.", false]];
if (!/ends with exit status 0\.$/.test(ended) || steps.length < 10 ||
    !steps.some((s) => s.returns === 24) ||
    JSON.stringify(versions) !== JSON.stringify(expected)) {
  console.error(JSON.stringify({ ended, steps: steps.length, versions }));
  process.exit(1);
}' "$own/web/factorial.html" || fail "the page's steps or exercises are not factorial.cpp's"

begin "a teacher's program that reads its input, with an exercise of its own input"
# web/programs/read_input.cpp's page, given its input by the one option for
# it, and an exercise with an input of its own: each recorded run reads its
# own, each read said, and the Run section's box holds the page's.
reads=$scratch/reads
printf '%s\n' '[{"number": "1", "title": "Other", "task": "Read 9 and 35.",' \
    '  "edits": [{"find": "digitSum(n) <<", "replace": "digitSum(n) << \" \" <<"}],' \
    '  "input": "9 35\n", "answer": {"stdout": "9: 9 \n35: 8 \n", "status": 0}}]' \
    >"$scratch/reads.json"
printf '12\n' >"$scratch/reads.txt"
cmake -S . -B "$reads" -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake -DBUILD_TESTING=OFF \
    -DHI_THERE_PAGE_SOURCE="$source/web/programs/read_input.cpp" \
    -DHI_THERE_PAGE_INPUT="$scratch/reads.txt" -DHI_THERE_EXERCISES="$scratch/reads.json" \
    >/dev/null 2>"$scratch/err" || fail "configure: $(cat "$scratch/err")"
cmake --build "$reads" >"$scratch/log" 2>&1 || fail "build: $(cat "$scratch/log")"
grep -q '<textarea id="stdin"[^>]*>12$' "$reads/web/read_input.html" ||
    fail "the Run section's box does not hold the page's input"
# shellcheck disable=SC2016 # JavaScript's own template strings
node -e '
const html = require("fs").readFileSync(process.argv[1], "utf8");
const data = (id) => JSON.parse(require("zlib").gunzipSync(Buffer.from(new RegExp(
  `id="${id}">([^<]*)<`).exec(html)[1], "base64")));
const said = data("steps").said.join(" ");
const version = data("versions")[0];
const own = version.said.join(" ");
if (!said.includes("reads \x271\x27 and \x272\x27 from standard input") ||
    !own.includes("reads \x279\x27 from standard input") ||
    !own.includes("reads \x27 \x27 (a space), \x273\x27 and \x275\x27 from standard input") ||
    version.outcome !== "Its output: \"9: 9 \\n35: 8 \\n\" (13 bytes); its exit status: 0.") {
  console.error(JSON.stringify({ said, own, outcome: version.outcome }));
  process.exit(1);
}' "$reads/web/read_input.html" || fail "the runs do not read their own input"

begin "a plain install"
DESTDIR=$scratch/staged cmake --install "$scratch/default" --prefix /usr \
    >/dev/null
installed=$(cd "$scratch/staged" && find . -type f | sort)
expected='./usr/bin/hi-there
./usr/share/doc/hi-there/LESSON.md
./usr/share/doc/hi-there/LICENSE
./usr/share/doc/hi-there/README.md
./usr/share/doc/hi-there/TEACHING.md
./usr/share/man/man1/hi-there.1.gz'
[ "$installed" = "$expected" ] || fail "installed: $installed"

echo "All defaults hold."

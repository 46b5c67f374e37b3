#!/usr/bin/env bash
# Measures what a run of hi-there costs, which is almost all process start-up,
# beside the floor for any program that writes through std::cout, the floor for
# any process, and /usr/bin/printf; then checks the default build's goals.
# Beside the default build it measures a dynamic one, a -static-pie one and,
# where a clang++ here can link libc++ statically, one with libc++; and where
# the WASI toolchain and node are here, the WebAssembly build under node,
# whose cost is node's own start-up (shown, not held to a goal).
#
#   usage: bench/startup.sh [--runs N]      (from anywhere in the repository)
#
# It builds everything it measures into a scratch folder, with $CXX if set.
# Every program runs in an empty environment with its output sent to /dev/null.
# The instruction counts (callgrind) are exact and repeatable, so the goals hold
# to them; wall times are noisy on a shared machine and are only shown.
set -Eeuo pipefail
export LC_ALL=C

runs=200
case ${1-} in
--runs) runs=${2:?--runs needs a number} ;;
"") ;;
*)
    echo "usage: $0 [--runs N]" >&2
    exit 2
    ;;
esac

cd "$(dirname "$0")/.."
cxx=${CXX:-c++}
for tool in valgrind strace /usr/bin/time hyperfine cmake "$cxx" cc; do
    command -v "$tool" >/dev/null || {
        echo "$0: needs $tool" >&2
        exit 1
    }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Whatever stops it says why: the command that failed, and for a build, the
# end of its log.
trap 'echo "$0: stopped at line $LINENO, status $?: $BASH_COMMAND" >&2' ERR
text='H,i, ,t,h,e,r,e,!,'

# build NAME CMAKE-ARGS...: configures and builds hi-there in $scratch/NAME,
# with the compiler or toolchain that CMAKE-ARGS name.
build() {
    if ! cmake -S . -B "$scratch/$1" -DBUILD_TESTING=OFF "${@:2}" \
        >"$scratch/$1.log" 2>&1 ||
        ! cmake --build "$scratch/$1" >>"$scratch/$1.log" 2>&1; then
        echo "$0: the $1 build failed:" >&2
        tail -n 20 "$scratch/$1.log" >&2
        return 1
    fi
}
build default -DCMAKE_CXX_COMPILER="$cxx"
build dynamic -DCMAKE_CXX_COMPILER="$cxx" -DHI_THERE_STATIC=OFF
build static-pie -DCMAKE_CXX_COMPILER="$cxx" -DHI_THERE_STATIC=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_EXE_LINKER_FLAGS=-static-pie

# The floor for a program that writes through std::cout: one that only
# includes <iostream>, built and linked as the default hi-there is (its link
# options, from the default build's cache), so that the ratio compares like
# with like; and the same with a plain -static link, for the start files'
# part.
printf '#include <iostream>\nint main() {}\n' >"$scratch/floor-iostream.cpp"
link=$(sed -n 's/^HI_THERE_STATIC_LINK_OPTIONS:INTERNAL=//p' \
    "$scratch/default/CMakeCache.txt")
[ -n "$link" ] || {
    echo "$0: the default build is not linked statically here; its goals are" \
        "for a static build" >&2
    exit 1
}
IFS=';' read -r -a link <<<"$link"
"$cxx" -std=c++17 -O3 "${link[@]}" -o "$scratch/floor-iostream" \
    "$scratch/floor-iostream.cpp"
"$cxx" -std=c++17 -O3 -static -o "$scratch/floor-iostream-static" \
    "$scratch/floor-iostream.cpp"

# The floor for any process: the same 18 bytes in one write(2), in C.
cat >"$scratch/floor-write.c" <<EOF
#include <unistd.h>
int main(void) { return write(1, "$text", 18) == 18 ? 0 : 1; }
EOF
cc -O2 -static -o "$scratch/floor-write" "$scratch/floor-write.c"

# The cheapest standard library for start-up: libc++, with the first clang++
# that can link a static program with it, if any.
libcxx=""
for clang in clang++ $(compgen -c clang++- | sort -urV); do
    command -v "$clang" >/dev/null || continue
    if "$clang" -stdlib=libc++ -static -o "$scratch/libcxx-probe" \
        "$scratch/floor-iostream.cpp" 2>/dev/null; then
        libcxx=$clang
        break
    fi
done
if [ -n "$libcxx" ]; then
    build libcxx -DCMAKE_CXX_COMPILER="$(command -v "$libcxx")" \
        -DCMAKE_CXX_FLAGS=-stdlib=libc++
else
    echo "No clang++ here links a static program with libc++: no libc++ row."
fi

# The programs measured, with the one argument a program is given, if any,
# and the file whose size is shown.
names=("hi-there (default build)" "hi-there, HI_THERE_STATIC=OFF"
    "hi-there, -static-pie" "floor: <iostream> only" "floor: one write(2)"
    "/usr/bin/printf" "floor: <iostream>, -static")
programs=("$scratch/default/hi-there" "$scratch/dynamic/hi-there"
    "$scratch/static-pie/hi-there" "$scratch/floor-iostream"
    "$scratch/floor-write" /usr/bin/printf "$scratch/floor-iostream-static")
arguments=("" "" "" "" "" "$text" "")
files=("${programs[@]}")
floor=3  # the row the ratios are to
printf=5 # the row of /usr/bin/printf
if [ -n "$libcxx" ]; then
    names+=("hi-there, $libcxx, libc++")
    programs+=("$scratch/libcxx/hi-there")
    arguments+=("")
    files+=("$scratch/libcxx/hi-there")
fi
# The WASI build where its toolchain and node are here, as a probe shows;
# then a build that fails is a failure, not a missing toolchain.
if command -v node >/dev/null &&
    clang++-19 --target=wasm32-wasi -fno-exceptions -o "$scratch/probe.wasm" \
        "$scratch/floor-iostream.cpp" 2>/dev/null; then
    build wasi -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/wasm32-wasi.cmake" \
        -DHI_THERE_WEB=OFF 2>>"$scratch/wasi.log" || {
        echo "$0: the WASI build failed:" >&2
        cat "$scratch/wasi.log" >&2
        exit 1
    }
    names+=("hi-there, WASI, under node")
    programs+=("$PWD/cmake/wasi-run")
    arguments+=("$scratch/wasi/hi-there.wasm")
    files+=("$scratch/wasi/hi-there.wasm")
else
    echo "No WASI toolchain or no node here: no WASI row."
fi

# Each figure of one command, given as its words.
instructions() { # the sum over every program that the command execs
    env -i valgrind --tool=callgrind --trace-children=yes \
        --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        awk '/Collected :/ { sum += $NF } END { print sum }'
}
syscalls() { # prints the calls in all, then the write calls
    env -i strace -f -c -o "$scratch/strace" "$@" >/dev/null
    awk '$NF == "total" { total = $4 } $NF == "write" { writes = $4 }
         END { print total, writes + 0 }' "$scratch/strace"
}
peak_kib() {
    env -i /usr/bin/time -f %M -o "$scratch/time" "$@" >/dev/null
    cat "$scratch/time"
}
median_us() {
    # Its warnings of outliers are kept back: the table says as much.
    env -i "$(command -v hyperfine)" -N --style none --warmup 10 \
        --runs "$runs" --export-csv "$scratch/hyperfine" \
        "$(printf '%q ' "$@")" >/dev/null 2>"$scratch/hyperfine.err" || {
        cat "$scratch/hyperfine.err" >&2
        return 1
    }
    # The median, counted from the end: the command's field may hold commas.
    awk -F, 'NR == 2 { printf "%.0f\n", $(NF - 4) * 1e6 }' "$scratch/hyperfine"
}

declare -a instr calls writes peak size wall
for i in "${!names[@]}"; do
    cmd=("${programs[i]}")
    [ -z "${arguments[i]}" ] || cmd+=("${arguments[i]}")
    instr[i]=$(instructions "${cmd[@]}")
    read -r "calls[i]" "writes[i]" < <(syscalls "${cmd[@]}")
    peak[i]=$(peak_kib "${cmd[@]}")
    size[i]=$(($(stat -c %s "${files[i]}") / 1024))
    wall[i]=$(median_us "${cmd[@]}")
    for figure in "${instr[i]}" "${calls[i]}" "${writes[i]}" "${peak[i]}" \
        "${wall[i]}"; do
        [[ $figure =~ ^[0-9]+$ ]] || {
            echo "$0: could not measure ${names[i]}" >&2
            exit 1
        }
    done
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
cell() { echo "$1 ($(ratio "$1" "$2")x)"; } # a value and its ratio to a floor

echo "Start-up cost, $(date -u +%F), $("$cxx" --version | head -n 1)"
echo "($cxx), $(sed -n 's/^PRETTY_NAME="\(.*\)"$/\1/p' /etc/os-release 2>/dev/null)."
echo "The default build is linked with: ${link[*]}"
echo "Goals, for every toolchain: instructions at most 1.10x the <iostream> floor"
echo "(linked the same way) and at most 0.55x /usr/bin/printf; 1 write call; peak"
echo "RSS at most 1536 KiB."
echo "Ratios are to the <iostream>-only floor. Wall time: median of $runs runs"
echo "(hyperfine), noisy on a shared machine; instructions are exact."
echo
row='| %-30s | %-20s | %-13s | %-11s | %-14s | %-15s | %-15s |\n'
# shellcheck disable=SC2059 # the format is the table's row
printf "$row" program instructions "system calls" "write calls" \
    "peak RSS KiB" "file size KiB" "wall time us"
# shellcheck disable=SC2059
printf "$row" "" "" "" "" "" "" "" | tr ' ' - # the rule under the header
for i in "${!names[@]}"; do
    # shellcheck disable=SC2059
    printf "$row" "${names[i]}" "$(cell "${instr[i]}" "${instr[floor]}")" \
        "$(cell "${calls[i]}" "${calls[floor]}")" \
        "${writes[i]}" \
        "$(cell "${peak[i]}" "${peak[floor]}")" \
        "$(cell "${size[i]}" "${size[floor]}")" \
        "$(cell "${wall[i]}" "${wall[floor]}")"
done
echo

# The default build's goals (row 0), against the floor and against printf.
missed=()
((instr[0] * 100 <= instr[floor] * 110)) ||
    missed+=("instructions above 1.10x the <iostream> floor")
((instr[0] * 100 <= instr[printf] * 55)) ||
    missed+=("instructions above 0.55x /usr/bin/printf")
((writes[0] == 1)) || missed+=("${writes[0]} write calls, not 1")
((peak[0] <= 1536)) || missed+=("peak RSS above 1.5 MiB")
if [ ${#missed[@]} -eq 0 ]; then
    echo "Goals met: instructions $(ratio "${instr[0]}" "${instr[floor]}")x the" \
        "floor (<= 1.10x) and $(ratio "${instr[0]}" "${instr[printf]}")x printf" \
        "(<= 0.55x), 1 write call, peak RSS ${peak[0]} KiB (<= 1536 KiB)."
else
    echo "Goals MISSED: $(printf '%s; ' "${missed[@]}" | sed 's/; $/./')"
    exit 1
fi

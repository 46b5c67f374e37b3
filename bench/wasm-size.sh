#!/usr/bin/env bash
# Measures the WebAssembly program that the web page carries, built from
# main.cpp unedited under each option that leaves the source alone: its size
# stripped, gzipped by gzip -9, and gzipped as the page packs it (by zopfli,
# where NODE_PATH holds the page's npm packages), against the build the page
# uses now (CMake's Release, -O3), and, where binaryen's wasm-opt is here,
# each build optimised again by it. Then where the bytes go: main.cpp's own
# code beside the program's, which is the C++ library's streams.
#
#   usage: [NODE_PATH=BUILD/web-build/tools/node_modules] bench/wasm-size.sh [--quick]
#
# --quick builds the page's build alone, as CI's smoke run does.
#
# It needs clang++-19, llvm-strip-19 and Debian's WASI packages (those of
# cmake/wasm32-wasi.cmake); it builds into a scratch folder. Where wasm-opt
# is on PATH, clang itself runs it on every optimised link, which changes
# every row: the first line says whether it did.
set -Eeuo pipefail
export LC_ALL=C

cd "$(dirname "$0")/.."
for tool in clang++-19 llvm-strip-19 llvm-readobj-19 gzip; do
    command -v "$tool" >/dev/null || {
        echo "$0: needs $tool" >&2
        exit 1
    }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# As cmake/wasm32-wasi.cmake builds it.
build=(clang++-19 --target=wasm32-wasi -std=c++17 -fno-exceptions "-Wl,--stack-first")
# wasm-opt with the features that Node.js 18 and the browsers take.
features=(--enable-bulk-memory --enable-sign-ext --enable-mutable-globals
    --enable-nontrapping-float-to-int)

# packed FILE: FILE's size as the page packs it, or - without its packages.
packed() {
    node -e 'const { gzipAsync } = require("@gfx/zopfli");
        gzipAsync(require("fs").readFileSync(process.argv[1]), { numiterations: 5 })
            .then((bytes) => console.log(bytes.length));' "$1" 2>/dev/null || echo -
}
# row NAME FILE: NAME, FILE's size, its size gzipped and as the page packs
# it, and the gzipped size's change from the first row's.
base=
row() {
    local bytes gzipped
    bytes=$(stat -c %s "$2")
    gzipped=$(gzip -9c "$2" | wc -c)
    base=${base:-$gzipped}
    printf '%-40s %9d %9d %9s %+8.1f %%\n' "$1" "$bytes" "$gzipped" "$(packed "$2")" \
        "$(awk -v a="$gzipped" -v b="$base" 'BEGIN { print 100 * (a - b) / b }')"
}

if command -v wasm-opt >/dev/null; then
    echo "clang runs $(command -v wasm-opt) on each optimised link below"
else
    echo "no wasm-opt on PATH: clang links as it compiled"
fi
printf '%-40s %9s %9s %9s %10s\n' "build (all with -DNDEBUG)" "stripped" "gzip -9" \
    "page's" "change"
options=("-O3" "-O2" "-Os" "-Oz" "-Oz -flto" "-Oz -ffunction-sections -fdata-sections")
[ "${1-}" != --quick ] || options=("-O3")
for n in "${!options[@]}"; do
    # shellcheck disable=SC2206 # each option is words, split on purpose
    flags=(${options[n]})
    "${build[@]}" "${flags[@]}" -DNDEBUG main.cpp -o "$scratch/$n.wasm"
    llvm-strip-19 -o "$scratch/$n.stripped.wasm" "$scratch/$n.wasm"
    row "${options[n]}" "$scratch/$n.stripped.wasm"
done
if [ "${1-}" = --quick ]; then
    : # the page's build alone
elif command -v wasm-opt >/dev/null; then
    for n in 0 1 3; do
        for level in -O3 -Oz; do
            wasm-opt "$level" "${features[@]}" "$scratch/$n.stripped.wasm" \
                -o "$scratch/$n$level.wasm"
            row "${options[n]}, wasm-opt $level" "$scratch/$n$level.wasm"
        done
    done
else
    echo "(no wasm-opt here: Debian's binaryen has it)"
fi

# code SIZE of a module or an object: its code section's size.
code() {
    llvm-readobj-19 --sections "$1" | awk '/Type: CODE/ { getline; print $2; exit }'
}
clang++-19 --target=wasm32-wasi -std=c++17 -fno-exceptions -O3 -DNDEBUG -c main.cpp \
    -o "$scratch/main.o"
echo
echo "code: main.cpp's own $(code "$scratch/main.o") bytes, the program's $(code \
    "$scratch/0.stripped.wasm") (the rest is the C++ library's streams and locales)"

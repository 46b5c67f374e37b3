#!/usr/bin/env bash
# Checks a release folder as users get it: its checksums, one for each asset
# and each asset with one; that it holds the assets it should and nothing
# else; that the source tarball is what git makes of the commit it names;
# that each archive unpacks alone to one
# folder of its own name holding what it should; that each program is built
# for its target's machine and writes its 18 bytes, under its emulator
# (qemu-user, wine) where it needs one; that the web page carries its steps
# and exercises and shows them and the program's bytes when opened from disk
# in Chromium; the packages' lints,
# and their floor, the oldest glibc they take, as the README gives it.
#
#   usage: release/check-release.sh FOLDER   (taken from where it is run)
#          release/check-release.sh --help
#
# wine, rpm and the browser keep their files in a HOME of the check's own.
set -euo pipefail
export LC_ALL=C
usage="usage: release/check-release.sh FOLDER"
case ${1-} in
-h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
    ;;
'' | -*)
    echo "$usage" >&2
    exit 2
    ;;
esac
[ $# -eq 1 ] || {
    echo "$usage" >&2
    exit 2
}
folder=$(cd "$1" && pwd -P)
cd "$(dirname "$0")/.."
repo=$PWD
# shellcheck source=release/assets.sh
source release/assets.sh
# shellcheck source=cmake/own-home.sh
source cmake/own-home.sh
scratch=$(mktemp -d)
own_home "$scratch/home"
trap 'end_wine; rm -rf "$scratch"' EXIT

fail() {
    echo "check-release: $*" >&2
    exit 1
}
# The process tests' own check of the program's bytes, standard error and
# status, under the emulator that the toolchain file for the triple sets, as
# CMake reads it; after a check that the program is built for the triple.
runs() { # runs TRIPLE PROGRAM
    local emulator=()
    built_for "$1" "$2"
    if [ -f "cmake/$1.cmake" ]; then
        mapfile -t emulator < <(cmake "-DTOOLCHAIN=cmake/$1.cmake" \
            -P release/emulator.cmake) # none: it runs natively
    fi
    bash tests/process_test.sh stdout-file "${emulator[@]}" "$2"
}
# The bytes at OFFSET of FILE, COUNT of them, as one hexadecimal number,
# little-endian (le) or big-endian (be).
header() { # header FILE OFFSET COUNT le|be
    local bytes
    read -r -a bytes < <(od -An -tx1 -j "$2" -N "$3" -v "$1")
    [ "$4" = be ] || mapfile -t bytes < <(printf '%s\n' "${bytes[@]}" | tac)
    printf '%s' "${bytes[@]}"
}
# The program is built for the triple: its ELF class, byte order and
# machine, or its PE machine, read from its header.
built_for() { # built_for TRIPLE PROGRAM
    local want got
    case $1 in
    x86_64-linux-gnu) want="ELF 2 1 003e" ;;
    i686-linux-gnu) want="ELF 1 1 0003" ;;
    aarch64-linux-gnu) want="ELF 2 1 00b7" ;;
    arm-linux-gnueabihf) want="ELF 1 1 0028" ;;
    riscv64-linux-gnu) want="ELF 2 1 00f3" ;;
    s390x-linux-gnu) want="ELF 2 2 0016" ;;
    x86_64-w64-mingw32) want="PE 8664" ;;
    *) fail "no machine known for $1" ;;
    esac
    if [ "$(header "$2" 0 4 be)" = 7f454c46 ]; then
        local class order
        class=$(header "$2" 4 1 le) order=$(header "$2" 5 1 le)
        local endian=le
        [ "$order" != 02 ] || endian=be
        got="ELF $((16#$class)) $((16#$order)) $(header "$2" 18 2 "$endian")"
    elif [ "$(header "$2" 0 2 be)" = 4d5a ]; then
        got="PE $(header "$2" $((16#$(header "$2" 60 4 le) + 4)) 2 le)"
    else
        got="neither ELF nor PE"
    fi
    [ "$got" = "$want" ] ||
        fail "$1: $(basename "$2") is built for another machine ($got, not $want)"
}
entries() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort; }
# unpack ARCHIVE FOLDER FILE...: ARCHIVE, unpacked into an empty folder, holds
# FOLDER alone, and FOLDER holds the files FILE alone.
unpack() {
    local archive=$1 top=$2 into=$scratch/$2
    shift 2
    mkdir "$into"
    case $archive in
    *.zip) unzip -q "$folder/$archive" -d "$into" ;;
    *) tar -xzf "$folder/$archive" -C "$into" ;;
    esac
    [ "$(entries "$into")" = "$top" ] ||
        fail "$archive does not unpack to one folder $top: $(entries "$into")"
    [ "$(entries "$into/$top")" = "$(printf '%s\n' "$@" | sort)" ] ||
        fail "$archive holds $(entries "$into/$top" | tr '\n' ' ')"
}

echo "== Checksums and assets"
[ "$(entries "$folder")" = "$(printf '%s\n' "${assets[@]}" | sort)" ] ||
    fail "the folder holds: $(entries "$folder" | tr '\n' ' ')"
# One line for each asset but SHA256SUMS itself, and none for anything else.
listed=$(sed 's/^[0-9a-f]\{64\} [ *]//' "$folder/SHA256SUMS" | sort)
[ "$listed" = "$(printf '%s\n' "${assets[@]}" | grep -vx SHA256SUMS | sort)" ] ||
    fail "SHA256SUMS lists $(echo "$listed" | tr '\n' ' '), not each asset once"
(cd "$folder" && sha256sum -c --strict --quiet SHA256SUMS) ||
    fail "an asset differs from its checksum in SHA256SUMS"

echo "== The source tarball is its commit's tree, as git archives it"
# (git reads only the header, so gzip may end on a closed pipe.)
commit=$( (gzip -dc "$folder/$name.tar.gz" 2>/dev/null || true) |
    git get-tar-commit-id) || fail "the source tarball names no commit"
git -C "$repo" cat-file -e "$commit^{commit}" 2>/dev/null ||
    fail "the source tarball's commit $commit is not in this repository; fetch it"
cmp -s <(gzip -dc "$folder/$name.tar.gz") <(source_tar "$commit") ||
    fail "the source tarball is not the commit $commit as git archives it"

for triple in "${linux_triples[@]}"; do
    echo "== $name-$triple.tar.gz"
    unpack "$name-$triple.tar.gz" "$name-$triple" hi-there hi-there.1 LICENSE \
        README.md LESSON.md TEACHING.md CHANGELOG.md
    program=$scratch/$name-$triple/$name-$triple/hi-there
    [[ $(file "$program") == *"statically linked"* ]] ||
        fail "$triple: not linked statically: $(file "$program")"
    runs "$triple" "$program"
done

echo "== $name-x86_64-w64-mingw32.zip"
unpack "$name-x86_64-w64-mingw32.zip" "$name-x86_64-w64-mingw32" hi-there.exe \
    hi-there.1 LICENSE.txt README.md LESSON.md TEACHING.md CHANGELOG.md
wine_prefix
runs x86_64-w64-mingw32 \
    "$scratch/$name-x86_64-w64-mingw32/$name-x86_64-w64-mingw32/hi-there.exe"

echo "== $name.html"
# It carries the recorded steps and the exercises' versions; opened from
# disk in headless Chromium, with no server, once its scripts have run, the
# page shows the first step, the exercises, the program's 18 bytes, no
# standard error and status 0, and says it is done.
grep -q '<script type="application/gzip;base64" id="steps">' "$folder/$name.html" ||
    fail "$name.html carries no steps"
grep -q '<script type="application/gzip;base64" id="versions">' "$folder/$name.html" ||
    fail "$name.html carries no exercises' versions"
root_flag=()
[ "$(id -u)" != 0 ] || root_flag=(--no-sandbox) # as root, Chromium needs it
browser=$(command -v chromium || command -v google-chrome) ||
    fail "neither chromium nor google-chrome is installed"
url=$(node -e 'console.log(require("url").pathToFileURL(process.argv[1]).href)' \
    "$folder/$name.html")
dom=$("$browser" --headless "${root_flag[@]}" --disable-gpu --no-first-run \
    --user-data-dir="$scratch/chromium" --virtual-time-budget=20000 \
    --dump-dom "$url" 2>/dev/null) || fail "Chromium could not open $name.html"
for part in '<html lang="en" data-state="done"' '<span id="position">step 1 of ' \
    '<option value="1">' \
    '<pre id="stdout">H,i, ,t,h,e,r,e,!,</pre>' '<pre id="stderr"></pre>' \
    '<pre id="status" role="status">0</pre>'; do
    [[ $dom == *"$part"* ]] || fail "$name.html, opened from disk, lacks $part"
done

echo "== hi-there_${version}_amd64.deb"
deb=$folder/hi-there_${version}_amd64.deb
# lintian's findings come on standard output, its own notes on standard error.
# Its temporary files (mldbm-elf-*) go in the check's own folder, removed at
# the end, interrupted or not.
findings=$(TMPDIR=$scratch lintian "$deb") || fail "lintian failed: $findings"
[ -z "$findings" ] || fail "lintian: $findings"
if dpkg-deb -c "$deb" | grep lintian; then
    fail "the .deb carries lintian overrides"
fi
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "the .deb is not amd64"
dpkg-deb -x "$deb" "$scratch/deb"
[[ $(file "$scratch/deb/usr/bin/hi-there") == *"dynamically linked"* ]] ||
    fail "the .deb's program is not linked dynamically"
runs x86_64-linux-gnu "$scratch/deb/usr/bin/hi-there"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *"libc6 (>= $glibc_floor)"* ]] ||
    fail "the .deb's floor is not glibc $glibc_floor: Depends: $depends"

echo "== $name-1.x86_64.rpm"
rpm=$folder/$name-1.x86_64.rpm
report=$(rpmlint -c release/rpmlint.toml "$rpm") || fail "rpmlint: $report"
[[ $report == *" 0 errors, 0 warnings"* ]] || fail "rpmlint: $report"
[ "$(rpm -qp --qf '%{ARCH}' "$rpm")" = x86_64 ] || fail "the RPM is not x86_64"
mkdir "$scratch/rpm"
(cd "$scratch/rpm" && rpm2cpio "$rpm" | cpio -idm --quiet)
runs x86_64-linux-gnu "$scratch/rpm/usr/bin/hi-there"
newest=$(rpm -qp --requires "$rpm" | sed -n 's/.*(GLIBC_\([0-9.]*\)).*/\1/p' |
    sort -V | tail -n 1)
[ "$newest" = "$glibc_floor" ] ||
    fail "the RPM's floor is glibc ${newest:-unknown}, not $glibc_floor"
grep -q "glibc $glibc_floor" "$repo/README.md" ||
    fail "the README does not give the packages' floor, glibc $glibc_floor"

echo "All assets of $name check out."

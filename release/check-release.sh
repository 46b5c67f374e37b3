#!/usr/bin/env bash
# Checks a release folder as users get it: its checksums; that it holds the
# assets it should and nothing else; that each archive unpacks alone to one
# folder of its own name holding what it should; that each program writes its
# 18 bytes, under its emulator (qemu-user, wine) where it needs one, and the
# web page its bytes when opened from disk in Chromium; the packages' lints,
# and their floor, the oldest glibc they take, as the README gives it.
#
#   usage: release/check-release.sh FOLDER
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
repo=$PWD
folder=$(cd "${1:?usage: release/check-release.sh FOLDER}" && pwd -P)
# shellcheck source=release/assets.sh
source release/assets.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "check-release: $*" >&2
    exit 1
}
# The process tests' own check of the program's bytes, standard error and
# status, under the emulator that the toolchain file for the triple names.
runs() { # runs TRIPLE PROGRAM
    local emulator=()
    if [ -f "cmake/$1.cmake" ]; then
        read -r -a emulator < <(sed -n 's/^set(emulator \(.*\))$/\1/p' \
            "cmake/$1.cmake") || true # none: it runs natively
    fi
    bash tests/process_test.sh stdout-file "${emulator[@]}" "$2"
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
(cd "$folder" && sha256sum -c --strict SHA256SUMS)
[ "$(entries "$folder")" = "$(printf '%s\n' "${assets[@]}" | sort)" ] ||
    fail "the folder holds: $(entries "$folder" | tr '\n' ' ')"

echo "== The source tarball holds every tracked file and nothing else"
mkdir "$scratch/source"
tar -xzf "$folder/$name.tar.gz" -C "$scratch/source"
[ "$(entries "$scratch/source")" = "$name" ] || fail "the source is not in $name/"
[ "$(cd "$scratch/source/$name" && find . -type f | sed 's#^\./##' | sort)" = \
    "$(git -C "$repo" ls-files | sort)" ] ||
    fail "the source tarball's files are not the tracked files"

for triple in "${linux_triples[@]}"; do
    echo "== $name-$triple.tar.gz"
    unpack "$name-$triple.tar.gz" "$name-$triple" hi-there hi-there.1 LICENSE \
        README.md CHANGELOG.md
    program=$scratch/$name-$triple/$name-$triple/hi-there
    [[ $(file "$program") == *"statically linked"* ]] ||
        fail "$triple: not linked statically: $(file "$program")"
    runs "$triple" "$program"
done

echo "== $name-x86_64-w64-mingw32.zip"
unpack "$name-x86_64-w64-mingw32.zip" "$name-x86_64-w64-mingw32" hi-there.exe \
    hi-there.1 LICENSE.txt README.md CHANGELOG.md
runs x86_64-w64-mingw32 \
    "$scratch/$name-x86_64-w64-mingw32/$name-x86_64-w64-mingw32/hi-there.exe"

echo "== $name.html"
# Opened from disk in headless Chromium, with no server: once its scripts
# have run, the page shows the program's 18 bytes, no standard error and
# status 0, and says it is done.
root_flag=()
[ "$(id -u)" != 0 ] || root_flag=(--no-sandbox) # as root, Chromium needs it
browser=$(command -v chromium || command -v google-chrome) ||
    fail "neither chromium nor google-chrome is installed"
dom=$("$browser" --headless "${root_flag[@]}" --disable-gpu --no-first-run \
    --virtual-time-budget=20000 --dump-dom "file://${folder// /%20}/$name.html" \
    2>/dev/null) || fail "Chromium could not open $name.html"
for part in '<html lang="en" data-state="done">' \
    '<pre id="stdout">H,i, ,t,h,e,r,e,!,</pre>' '<pre id="stderr"></pre>' \
    '<pre id="status" role="status">0</pre>'; do
    [[ $dom == *"$part"* ]] || fail "$name.html, opened from disk, lacks $part"
done

echo "== hi-there_${version}_amd64.deb"
deb=$folder/hi-there_${version}_amd64.deb
# lintian's findings come on standard output, its own notes on standard error.
findings=$(lintian "$deb") || fail "lintian failed: $findings"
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

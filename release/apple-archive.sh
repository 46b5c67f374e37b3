#!/usr/bin/env bash
# Makes the release's archive for macOS on this Mac's processor, as the Linux
# tarballs are made: the program built (Release, warnings as errors) with the
# whole suite passing, skipping only what macOS cannot set up; then
# FOLDER/hi-there-VERSION-TRIPLE.tar.gz, one folder of its own name holding
# the program, its manual page, the licence, the README and the changelog,
# with the same bytes from the same commit, as the Linux tarballs have: the
# last commit's time on every entry, owner 0 and no names, sorted, with no
# macOS metadata, gzipped without a name or time.
# The release's workflow runs it on each of Apple's processors. Kept to bash
# 3.2 and BSD tools, as macOS has them.
#
#   usage: release/apple-archive.sh TRIPLE FOLDER   (FOLDER taken from where
#          (TRIPLE: aarch64-apple-darwin           it is run)
#           or x86_64-apple-darwin)
#          release/apple-archive.sh --help
set -euo pipefail
case ${1-} in
-h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
    ;;
esac
caller=$PWD
cd "$(dirname "$0")/.."
# shellcheck source=cmake/skips.sh
source cmake/skips.sh
# shellcheck source=release/assets.sh
source release/assets.sh

die() {
    echo "apple-archive: $*" >&2
    exit 1
}
[ $# -eq 2 ] || die "usage: release/apple-archive.sh TRIPLE FOLDER"
triple=$1
out=$2
case $out in /*) ;; *) out=$caller/$out ;; esac
case $(uname -s)-$(uname -m) in
Darwin-arm64) here=aarch64-apple-darwin ;;
Darwin-x86_64) here=x86_64-apple-darwin ;;
*) die "this is $(uname -s) on $(uname -m), not macOS" ;;
esac
[ "$triple" = "$here" ] || die "this Mac makes $here, not $triple"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S . -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$work/build"
ctest --test-dir "$work/build" --output-on-failure | tee "$work/test.log"
expect_skips "$work/test.log" "${darwin_skips[@]}"

folder=$work/assets/$name-$triple
mkdir -p "$folder" "$out"
DESTDIR=$work/installed cmake --install "$work/build" --prefix /usr/local \
    --strip --component Unspecified
cp "$work/installed/usr/local/bin/hi-there" "$work/build/hi-there.1" \
    README.md LESSON.md TEACHING.md CHANGELOG.md LICENSE "$folder/"
# The program is built for the triple's processor: its Mach-O header, 64-bit
# and little-endian (magic cf fa ed fe), then the CPU type (arm64 0x0100000c,
# x86-64 0x01000007), as the Linux assets' ELF headers are checked.
case $triple in
aarch64-*) cpu="0c 00 00 01" ;;
x86_64-*) cpu="07 00 00 01" ;;
esac
header=$(od -An -tx1 -N8 "$folder/hi-there" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
[ "$header" = "cf fa ed fe $cpu" ] ||
    die "hi-there is built for another machine (Mach-O header $header, not cf fa ed fe $cpu)"
# bsdtar, macOS's tar: the entries listed in order, each stamped with the
# commit's time, and neither the runner's user nor macOS's extended
# attributes (COPYFILE_DISABLE) in them.
stamp=$(date -u -r "$(git log -1 --format=%ct)" +%Y%m%d%H%M.%S)
chmod -R u+rwX,go+rX,go-w "$work/assets"
(cd "$work/assets" && find "$name-$triple" -exec touch -h -t "$stamp" {} + &&
    find "$name-$triple" | LC_ALL=C sort >"$work/list" &&
    COPYFILE_DISABLE=1 tar --format ustar --uid 0 --gid 0 --uname '' \
        --gname '' --no-xattrs --no-acls --no-fflags -n -cf - -T "$work/list") |
    gzip -9n >"$out/$name-$triple.tar.gz"
echo "made $out/$name-$triple.tar.gz"

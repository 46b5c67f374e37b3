#!/usr/bin/env bash
# Makes every asset of a release of the committed tree into one folder:
#
#   hi-there-VERSION.tar.gz                   the source: every tracked file
#   hi-there-VERSION-TRIPLE.tar.gz            the program for Linux on each of
#                                             six processors, linked statically
#   hi-there-VERSION-x86_64-w64-mingw32.zip   the program for Windows x86-64
#   hi-there-VERSION.html                     the web page in one file: the
#                                             program for WASI, its source
#                                             and the steps of a run
#   hi-there_VERSION_amd64.deb                for Debian and Ubuntu, and
#   hi-there-VERSION-1.x86_64.rpm             for Fedora and openSUSE, linked
#                                             dynamically
#   SHA256SUMS                                the checksums of all of them
#
#   usage: release/make-release.sh [--snapshot [--no-tests] [--host-only]]
#                                  [FOLDER]   (default: release-VERSION)
#          release/make-release.sh --help
#
# A release is made from the commit tagged vVERSION, so that a version names
# one source. --snapshot makes the same assets from any committed tree, to
# try the release out (CI does); a snapshot is never published. For a
# snapshot alone, and for a quicker check that the bytes come out the same,
# --no-tests builds the same assets without the tests and their runs, and
# --host-only leaves out those of the cross compilers for Linux and Windows.
#
# FOLDER, taken from where the command is run, may be new, empty, or hold an
# earlier release's assets, which are replaced; a folder that holds anything
# else is refused, and nothing in it is touched. The assets are made in a
# new folder beside it, and replace the earlier ones only once they are all
# made: a release that fails or is interrupted leaves FOLDER as it was.
#
# The source tarball is checked first, alone (a "distcheck"): unpacked outside
# any git work tree, configured out of it, built, the whole suite passing,
# installed, and the unpacked tree unchanged afterwards. Every other asset is
# built from that unpacked tree, and each build passes the whole suite first,
# cross builds under their emulator. The same commit gives the same bytes,
# wherever and whenever it is made: every time in the assets is the last
# commit's (SOURCE_DATE_EPOCH), and nothing depends on the folder, the file
# system, the time zone, the umask, the number of processors or the caller's
# compiler and CMake variables.
#
# Needs the packages that check_tools lists below; it names every one that is
# missing before it builds anything. wine, rpm, the browsers and the rest
# keep their files in a HOME of the release's own, which goes at the end.
set -euo pipefail
export LC_ALL=C TZ=UTC
umask 022
# The assets come from the commit alone: no compiler, flags, CMake or CPack
# setting, install root or archiver option of the caller's reaches them.
unset CC CXX CPP CFLAGS CXXFLAGS CPPFLAGS LDFLAGS LDLIBS DESTDIR GZIP \
    TAR_OPTIONS ZIPOPT XZ_OPT XZ_DEFAULTS
while read -r variable; do
    case $variable in CMAKE_* | CPACK_*) unset "$variable" ;; esac
done < <(compgen -e)
caller=$PWD
cd "$(dirname "$0")/.."
# shellcheck source=cmake/skips.sh
source cmake/skips.sh
# shellcheck source=release/assets.sh
source release/assets.sh
# shellcheck source=cmake/own-home.sh
source cmake/own-home.sh

die() {
    echo "make-release: $*" >&2
    exit 1
}
step() { printf '\n== %s\n' "$*"; }

usage="usage: release/make-release.sh [--snapshot [--no-tests] [--host-only]] [FOLDER]"
snapshot='' testing=ON host_only=''
while [ $# -gt 0 ]; do
    case $1 in
    -h | --help)
        sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
        exit 0
        ;;
    --snapshot) snapshot=1 ;;
    --no-tests) testing=OFF ;;
    --host-only) host_only=1 ;;
    -*) die "$usage" ;;
    *) break ;;
    esac
    shift
done
[ $# -le 1 ] || die "$usage"
[ -n "$snapshot" ] || [ "$testing$host_only" = ON ] ||
    die "a release is whole, with its tests; --no-tests and --host-only are for a --snapshot"

# Every tool the release takes, with the Debian package that has it, all
# checked before anything is built.
check_tools() {
    local missing=() tool package
    while read -r tool package; do
        command -v "$tool" >/dev/null || missing+=("$package ($tool)")
    done <<'TOOLS'
git git
cmake cmake
ninja ninja-build
g++ g++
i686-linux-gnu-g++ g++-i686-linux-gnu
aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf
riscv64-linux-gnu-g++ g++-riscv64-linux-gnu
s390x-linux-gnu-g++ g++-s390x-linux-gnu
x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
qemu-aarch64 qemu-user
wine wine
clang++-19 clang-19
wasm-ld-19 lld-19
node nodejs
npm npm
gdb gdb
chromium chromium
firefox-esr firefox-esr
strace strace
dpkg-deb dpkg
dpkg-shlibdeps dpkg-dev
lintian lintian
rpmbuild rpm
rpmlint rpmlint
rpm2cpio rpm
cpio cpio
zip zip
unzip unzip
file file
TOOLS
    [ -f /usr/src/googletest/CMakeLists.txt ] ||
        missing+=("googletest (/usr/src/googletest)")
    [ ${#missing[@]} -eq 0 ] || die "missing, by Debian package: ${missing[*]}"
}

[ "$(uname -m)" = x86_64 ] || die "the release is made on an x86-64 Linux host"
check_tools
[ -z "$(git status --porcelain)" ] ||
    die "commit first: a release is made of a commit, and the work tree has" \
        "changes that are not committed ($(git status --porcelain | head -n 3 |
            cut -c4- | paste -sd, -))"
if [ -z "$snapshot" ] &&
    [ "$(git rev-parse -q --verify "refs/tags/v$version^{commit}" || true)" != \
        "$(git rev-parse HEAD)" ]; then
    die "the commit is not tagged v$version; tag it, or make a --snapshot"
fi
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH

# The folder, from where the command was run: new, or holding nothing but a
# release's assets, which are replaced at the end.
out=${1:-release-$version}
case $out in /*) ;; *) out=$caller/$out ;; esac
out=${out%/}
if [ -e "$out" ] || [ -L "$out" ]; then
    if [ ! -d "$out" ] || [ -L "$out" ]; then die "$out is not a folder"; fi
    while IFS= read -r -d '' entry; do
        entry=${entry##*/}
        known=
        for asset in "${assets[@]}"; do
            [ "$entry" != "$asset" ] || known=1
        done
        if [ -z "$known" ] || [ ! -f "$out/$entry" ]; then
            die "$out holds $entry, which is not a release asset;" \
                "give a new or empty folder"
        fi
    done < <(find "$out" -mindepth 1 -maxdepth 1 -print0)
fi
work=$(mktemp -d)
# rpmbuild cannot work in a path with a space, so the packages are made in a
# folder of their own, under /tmp where the temporary folder has one.
case $work in
*[[:space:]]*) packages=$(mktemp -d /tmp/hi-there-packages.XXXXXX) ;;
*) packages=$work/packages ;;
esac
own_home "$work/home"
final=$out
mkdir -p "$(dirname "$final")"
out=$(mktemp -d "$(dirname "$final")/.hi-there-release.XXXXXX")
trap 'end_wine; rm -rf "$work" "$packages" "$out"' EXIT
# Interrupted, it stops once the command under way ends, however that ends:
# a tool that takes Ctrl-C as its own and exits 0 does not make it go on.
trap 'exit 130' INT
trap 'exit 143' TERM
# CMake refuses a build whose outputs' paths hold a "#", deep in configure.
case $work in
*'#'*) die "the temporary folder $work has a '#' in its path, where CMake" \
    "cannot build; set TMPDIR to a folder without one" ;;
esac

# archive FOLDER: FOLDER, under $work/assets, as FOLDER.tar.gz in $out, with
# the same bytes whatever the files' owners, times and order on disk.
archive() {
    tar -C "$work/assets" --sort=name --format=gnu --owner=0 --group=0 \
        --numeric-owner --mode=u+rwX,go+rX,go-w --mtime="@$SOURCE_DATE_EPOCH" \
        -cf - "$1" | gzip -9n >"$out/$1.tar.gz"
}

step "The source tarball, $name.tar.gz"
source_tar HEAD | gzip -9n >"$out/$name.tar.gz"

step "Distcheck: the source tarball alone"
mkdir "$work/source"
tar -xzf "$out/$name.tar.gz" -C "$work/source"
source=$work/source/$name
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    die "the unpacked source is inside a git work tree; set TMPDIR elsewhere"
fi
listing() { # every entry's type, size, mode and time, and every file's hash
    (cd "$source" && find . -printf '%p %y %s %m %T@\n' | sort &&
        find . -type f -exec sha256sum {} + | sort)
}
unpacked=$(listing)

# build TRIPLE [CMAKE-ARGS...]: configures the unpacked source in
# $work/TRIPLE, builds it with warnings as errors, and runs the whole suite,
# which may skip only what the target cannot set up.
build() {
    local triple=$1 skips=()
    shift
    if [ "$testing" = ON ]; then
        step "Build and test for $triple"
    else
        step "Build for $triple (its tests not run: --no-tests)"
    fi
    cmake -S "$source" -B "$work/$triple" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_TESTING=$testing -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"
    cmake --build "$work/$triple"
    [ "$testing" = ON ] || return 0
    ctest --test-dir "$work/$triple" --output-on-failure | tee "$work/$triple.log"
    case $triple in
    *mingw*) skips=("${windows_skips[@]}") ;;
    *wasi*) skips=("${wasi_skips[@]}")
        mapfile -t -O ${#skips[@]} skips < <(web_sandbox_skips) ;;
    esac
    expect_skips "$work/$triple.log" "${skips[@]}"
}
# cross TRIPLE [CMAKE-ARGS...]: build, with the toolchain file for TRIPLE and
# GoogleTest built from source for the target.
cross() {
    build "$1" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/$1.cmake" \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        -DFETCHCONTENT_SOURCE_DIR_GOOGLETEST=/usr/src/googletest "${@:2}"
}
# stage TRIPLE PROGRAM: the folder of the archive for TRIPLE in $work/assets,
# holding the built PROGRAM (stripped), its manual page, the licence as
# LICENSE_NAME (default LICENSE), the README and the changelog.
stage() {
    local triple=$1 program=$2 folder=$work/assets/$name-$1
    DESTDIR=$work/$triple-installed cmake --install "$work/$triple" \
        --prefix /usr --strip --component Unspecified
    mkdir -p "$folder"
    cp "$work/$triple-installed/usr/bin/$program" "$folder/"
    cp "$work/$triple/hi-there.1" "$source/README.md" "$source/LESSON.md" \
        "$source/TEACHING.md" "$source/CHANGELOG.md" \
        "$folder/"
    cp "$source/LICENSE" "$folder/${LICENSE_NAME:-LICENSE}"
}

build x86_64-linux-gnu -DHI_THERE_STATIC=ON
DESTDIR=$work/distcheck-installed cmake --install "$work/x86_64-linux-gnu"
[ "$(listing)" = "$unpacked" ] ||
    die "building, testing or installing changed the unpacked source"
stage x86_64-linux-gnu hi-there
archive "$name-x86_64-linux-gnu"

if [ -z "$host_only" ]; then
    for triple in "${linux_triples[@]:1}"; do # the host's is made above
        cross "$triple" -DHI_THERE_STATIC=ON
        stage "$triple" hi-there
        archive "$name-$triple"
    done

    # Windows: a zip, with the licence named for Windows and its line ends.
    wine_prefix
    cross x86_64-w64-mingw32 -DHI_THERE_STATIC=ON
    LICENSE_NAME=LICENSE.txt stage x86_64-w64-mingw32 hi-there.exe
    windows=$name-x86_64-w64-mingw32
    sed -i 's/$/\r/' "$work/assets/$windows/LICENSE.txt"
    (cd "$work/assets" &&
        find "$windows" -exec touch -d "@$SOURCE_DATE_EPOCH" {} + &&
        find "$windows" | sort | zip -X -q -@ "$out/$windows.zip")
fi

# The web page in one file, from the WASI build, whose suite opens it in
# Chromium and Firefox.
cross wasm32-wasi
cp "$work/wasm32-wasi/web/hi-there.html" "$out/$name.html"

# Debian and RPM packages, linked dynamically as both distributions want,
# made by CPack under a UTF-8 locale (its Debian packager cannot add a path
# with an é under LC_ALL=C) in $packages. CPack writes the .deb's files in
# the order the file system lists them and sums folders' sizes into its
# Installed-Size, so it is made again here from its own contents: sorted,
# with sizes from the files alone, as dpkg does.
build x86_64-linux-gnu-dynamic -DHI_THERE_STATIC=OFF
(cd "$work/x86_64-linux-gnu-dynamic" &&
    LC_ALL=C.UTF-8 cpack -C Release -G "DEB;RPM" -B "$packages")
deb=$work/deb
dpkg-deb -R "$packages/hi-there_${version}_amd64.deb" "$deb"
size=$(cd "$deb" && find . -path ./DEBIAN -prune -o \( -type f -printf '%s\n' \) \
    -o \( ! -name . -printf '1024\n' \) | awk '{ kib += int(($1 + 1023) / 1024) }
    END { print kib }')
sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$deb/DEBIAN/control"
find "$deb" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
dpkg-deb --root-owner-group -Zxz -b "$deb" "$out/hi-there_${version}_amd64.deb"
cp "$packages/hi-there-$version-1.x86_64.rpm" "$out/"

step "Checksums"
(cd "$out" && sha256sum -- * >SHA256SUMS && cat SHA256SUMS)
# The release is whole: its assets replace the earlier ones, SHA256SUMS last,
# so that a release cut short here fails its check rather than pass as one.
mkdir -p "$final"
for asset in "${assets[@]}"; do
    if [ "$asset" = SHA256SUMS ]; then continue; fi
    if [ -e "$out/$asset" ]; then
        mv -f "$out/$asset" "$final/"
    else
        rm -f "$final/$asset" # an earlier release's, not made this time
    fi
done
mv -f "$out/SHA256SUMS" "$final/"
echo "The release is in $final."

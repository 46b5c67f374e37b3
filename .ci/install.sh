# Sourced by .ci/run: the Debian packages that CI's steps need (packages),
# and how they are installed: installed PACKAGE, whether one is; install
# PACKAGE..., which installs them, naming what it would remove first, and
# saying how many, how much and how long, with its log and man-db's setting
# kept in the caller's run_tmp folder. apt-get runs under sudo where the
# caller is not root.
# shellcheck shell=bash disable=SC2154 # run_tmp is the caller's

# Debian packages the steps need; a machine that lacks any installs them
# here, without the packages they merely recommend (a quarter more, desktop
# ones mostly): so those that the steps need are named, such as llvm-19 for
# llvm-strip-19 and libclang-rt-dev for the default clang's sanitizers.
packages=(git g++ clang libclang-rt-dev cmake ninja-build libgtest-dev googletest clang-tidy
    clang-format cppcheck shellcheck valgrind strace time gdb lldb-19
    clang-19 libc++-19-dev libc++abi-19-dev g++-s390x-linux-gnu qemu-user
    g++-mingw-w64-x86-64-posix wine wine64 busybox hyperfine groff-base
    lintian file dpkg-dev g++-i686-linux-gnu g++-aarch64-linux-gnu
    g++-arm-linux-gnueabihf g++-riscv64-linux-gnu rpm rpmlint cpio zip unzip
    llvm-19 lld-19 wasi-libc libc++-19-dev-wasm32 libclang-rt-19-dev-wasm32 nodejs npm
    chromium firefox-esr bubblewrap)
if grep -qx 'ID=ubuntu' /etc/os-release 2>/dev/null; then
    packages=("${packages[@]/chromium/}")
    packages=("${packages[@]/firefox-esr/}")
fi
sudo=()
[ "$(id -u)" = 0 ] || sudo=(sudo)
# installed PACKAGE: dpkg has it, or, for npm, a Node.js from elsewhere that
# brings its own npm has.
installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' ||
        { [ "$1" = npm ] && command -v npm >/dev/null; }
}
# apt PACKAGE...: apt-get install, without asking, without the packages only
# recommended, and removing none but those that install allowed.
apt() {
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive ${eatmydata[@]+"${eatmydata[@]}"} \
        apt-get install -y -q --no-install-recommends "${no_remove[@]}" \
        -o Dpkg::Use-Pty=0 "$@"
}
# install PACKAGE...: first, what apt would remove for them (a package that
# conflicts, such as gdb-minimal for gdb): if anything, it names them and
# stops, and the user decides; on a CI machine it names them and goes on.
# Then apt-get's summary as it comes (how many
# packages, how much to fetch and to unpack), a line for every hundredth
# package set up, and the time; the end of its log if it fails.
install() {
    local log started=$SECONDS removed status=0 auto_update=/var/lib/man-db/auto-update
    log=$run_tmp/apt.log
    printf '\n==== Installing %d packages and what they need: %s\n' $# "$*"
    "${sudo[@]}" apt-get update -qq
    removed=$(apt-get install -s --no-install-recommends "$@" 2>&1 |
        sed -n 's/^Remv \([^ ]*\).*/\1/p' | tr '\n' ' ')
    no_remove=(--no-remove)
    if [ -n "$removed" ] && [ "${CI-}" = true ]; then
        echo "CI=true: removing ${removed% }, which conflict with these"
        no_remove=()
    elif [ -n "$removed" ]; then
        echo "Installing these would remove ${removed% }, which .ci/run does" \
            "not do on a machine of yours." >&2
        echo "Remove them yourself if you want to, then run .ci/run again." >&2
        return 1
    fi
    # No fsync for every file that dpkg writes (eatmydata), where it is:
    # a CI machine that dies in the middle of an install is made anew.
    eatmydata=()
    if [ "${CI-}" = true ]; then
        installed eatmydata || apt eatmydata >/dev/null
        eatmydata=(eatmydata)
    fi
    # No man-db index rebuilt for every page installed: man-db rebuilds only
    # where this file is, which is put back afterwards as it was.
    [ ! -e "$auto_update" ] || "${sudo[@]}" mv "$auto_update" "$run_tmp/auto-update"
    apt "$@" 2>&1 | tee "$log" | awk '
        /^(Need to get|After this operation|[0-9]+ upgraded)/ { print; fflush() }
        /^Setting up / && ++set_up % 100 == 0 { print set_up " set up"; fflush() }
        END { print set_up + 0 " packages set up" }' || status=$?
    [ ! -e "$run_tmp/auto-update" ] || "${sudo[@]}" mv "$run_tmp/auto-update" "$auto_update"
    if [ "$status" != 0 ]; then
        tail -n 50 "$log" >&2
        return 1
    fi
    printf '==== Installed in %d s\n' $((SECONDS - started))
}

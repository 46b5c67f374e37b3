#!/usr/bin/env bash
# Checks the release command and its check, as CI's release step runs them:
# every asset made and checked; made again, to the same bytes, under another
# environment; interrupted, leaving the earlier release whole; the release's
# refusals and the check's catches of damaged releases, each of which must
# fail. It makes releases of the last commit, so it refuses to start on a
# checkout with changes not committed.
#
#   usage: release/release_test.sh [FOLDER]   (from anywhere in the checkout)
#
# FOLDER, which must exist, holds its releases, logs and the tools' HOME and
# TMPDIR; without it, a temporary folder, removed at the end. It needs what
# the release needs (bash .ci/run install installs it) and takes some
# minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=cmake/own-home.sh
source cmake/own-home.sh
own_files='' other_fs=''
cleanup() { rm -rf ${own_files:+"$own_files"} ${other_fs:+"$other_fs"}; }
trap cleanup EXIT
if [ $# -gt 0 ]; then
    files=$(cd "$1" && pwd)
else
    files=$(mktemp -d)
    own_files=$files
fi

# Every asset, made and then checked as users get it; then made once more
# from the same commit, of the host's assets alone, from another folder with
# the release folder given relative to it, in another time zone and umask,
# with compiler and CMake variables in the environment that must not reach
# it, to the same checksums. Both without the release's own test runs, which
# would take a small machine past CI's time: CI's suite steps run the same
# suites, and the check runs each asset's program. Around them, the release's
# refusals and the check's catches, each of which must fail.
release() {
    local first="$files/release #1 é" second="$files/second" before pid
    local spaced="$files/tmp é x"
    fresh_tools "$files"
    # A release is made of a commit: on changes not committed, say so first.
    if [ -n "$(git status --porcelain)" ]; then
        echo "commit first: the release step makes releases of the last commit," \
            "and these files have changes:" >&2
        git status --short >&2
        return 1
    fi
    mkdir -p "$second"
    # A folder that holds anything but a release's assets is refused, and
    # left as it was; an earlier release's assets are replaced.
    mkdir "$first"
    echo "a user's file" >"$first/notes.txt"
    refused "holds notes.txt, which is not a release asset" \
        bash release/make-release.sh --snapshot "$first"
    [ "$(cat "$first/notes.txt")" = "a user's file" ] || {
        echo "the release command changed a user's file" >&2
        return 1
    }
    rm "$first/notes.txt"
    # A temporary folder whose path CMake cannot build in stops it at once.
    mkdir "$files/tmp # é"
    TMPDIR="$files/tmp # é" refused "has a '#'" \
        bash release/make-release.sh --snapshot "$second/unmade"
    echo "an earlier release's" >"$first/SHA256SUMS"
    # Made with an é and a space in its temporary folder and its HOME (the
    # release's own, in there), and in the folder it is made in.
    mkdir "$spaced"
    TMPDIR=$spaced bash release/make-release.sh --snapshot --no-tests "$first"
    # The release checked, from a clone with a later commit: the check holds
    # the source tarball to the commit it names, not to the checkout's HEAD.
    git clone -q . "$files/later"
    (cd "$files/later" && echo "// a later change" >>main.cpp &&
        git -c user.name=release-test -c user.email=release-test@localhost \
            commit -qam "A later commit")
    bash "$files/later/release/check-release.sh" "$first" || {
        echo "the check failed the release, run from a checkout with a later commit" >&2
        return 1
    }
    rm -rf "$files/later"
    caught_by_check "$first"
    # Interrupted, a release leaves the earlier one whole: SIGINT to its
    # process group, as Ctrl-C sends it (in a group of its own, with SIGINT
    # at its default, which a background job would otherwise ignore).
    before=$(cat "$first/SHA256SUMS")
    setsid env --default-signal=INT bash release/make-release.sh --snapshot \
        --no-tests --host-only "$first" >"$files/interrupted.log" 2>&1 &
    pid=$!
    until grep -q '^== Distcheck' "$files/interrupted.log"; do
        kill -0 "$pid" 2>/dev/null || {
            echo "the release to be interrupted ended first:" >&2
            cat "$files/interrupted.log" >&2
            return 1
        }
        sleep 0.2
    done
    sleep 3 # into the distcheck's build
    kill -INT -- "-$pid" || {
        echo "the release ended before it could be interrupted" >&2
        return 1
    }
    if wait "$pid"; then
        echo "the interrupted release reported success; it printed, last:" >&2
        tail -n 15 "$files/interrupted.log" >&2
        return 1
    fi
    if [ "$(cat "$first/SHA256SUMS")" != "$before" ] ||
        ! (cd "$first" && sha256sum -c --quiet SHA256SUMS); then
        echo "an interrupted release damaged the earlier one in its folder" >&2
        return 1
    fi
    if find "$files" -maxdepth 1 -name '.hi-there-release.*' | grep .; then
        echo "an interrupted release left its partial folder" >&2
        return 1
    fi
    # Its temporary folder, where the archives' files are put together, on
    # another kind of file system where there is one (a tmpfs lists a
    # folder's files newest first, ext4 by their names' hashes), so that the
    # archives' bytes cannot lean on the order of files on disk.
    if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] &&
        [ "$(stat -f -c %T "$files")" != tmpfs ]; then
        other_fs=$(mktemp -d /dev/shm/hi-there-release-test.XXXXXX)
    else
        echo "note: no tmpfs at /dev/shm beside $files: the second release is made" \
            "on the same kind of file system as the first"
    fi
    # The flags a compiler would take from the environment: ones that the
    # Release build's -O3 does not override, so that they would show.
    (cd "$second" && umask 077 && TZ=Pacific/Kiritimati CC=clang \
        CXX=clang++ CFLAGS="-O1 -fno-omit-frame-pointer" \
        CXXFLAGS="-O1 -fno-omit-frame-pointer" LDFLAGS=-Wl,--build-id=sha1 \
        TMPDIR=${other_fs:-$TMPDIR} \
        CMAKE_BUILD_TYPE=Debug CMAKE_GENERATOR="Unix Makefiles" \
        CMAKE_BUILD_PARALLEL_LEVEL=1 GIT_CONFIG_COUNT=1 \
        GIT_CONFIG_KEY_0=core.autocrlf GIT_CONFIG_VALUE_0=true \
        bash "$OLDPWD/release/make-release.sh" --snapshot --no-tests \
        --host-only "another é")
    [ -z "$other_fs" ] || rm -rf "$other_fs"
    other_fs=
    # The second, of the host's assets alone (the source, the x86-64
    # tarball, the page, the .deb and the RPM), has the same sum for each.
    [ "$(grep -c . "$second/another é/SHA256SUMS")" -eq 5 ] || {
        echo "the second release lacks some of the host's assets" >&2
        return 1
    }
    if grep -vxF -f "$first/SHA256SUMS" "$second/another é/SHA256SUMS"; then
        echo "the second release differs from the first in those" >&2
        return 1
    fi
    nothing_left "$files" "$spaced" "$files/tmp # é"
}
# refused WORDS COMMAND...: COMMAND fails, saying WORDS.
refused() {
    local words=$1 said=$files/refusal
    shift
    if "$@" >"$said" 2>&1; then
        echo "not refused: $*" >&2
        return 1
    fi
    grep -F -- "$words" "$said" || {
        echo "$* stopped for another reason than \"$words\":" >&2
        cat "$said" >&2
        return 1
    }
}
# caught_by_check FOLDER: the release check fails on a copy of the release
# in FOLDER with a checksum's line deleted; with the source tarball changed
# and its line deleted, or summed anew; with a byte of an asset changed under
# its unchanged line; with the x86-64 program in the i686 tarball, summed
# anew; and with a page that carries no steps, summed anew.
caught_by_check() {
    local copy=$files/damaged repack=$files/repack tarball page i686 x86
    tarball=$(cd "$1" && ls hi-there-*[0-9].tar.gz)
    page=$(cd "$1" && ls hi-there-*.html)
    i686=$(cd "$1" && ls hi-there-*-i686-linux-gnu.tar.gz)
    x86=$(cd "$1" && ls hi-there-*-x86_64-linux-gnu.tar.gz)
    resum() { (cd "$copy" && sed -i "/ $1\$/d" SHA256SUMS && sha256sum -- "$1" >>SHA256SUMS); }
    rm -rf "$copy" && cp -r "$1" "$copy"
    sed -i '/\.deb$/d' "$copy/SHA256SUMS"
    refused "SHA256SUMS lists" bash release/check-release.sh "$copy"
    # One byte of main.cpp changed, the commit's id in the header kept.
    rm -rf "$copy" && cp -r "$1" "$copy"
    gzip -dc "$1/$tarball" | sed '0,/Hi there!/s//Hi thera!/' | gzip -n \
        >"$copy/$tarball"
    sed -i "/ $tarball\$/d" "$copy/SHA256SUMS"
    refused "SHA256SUMS lists" bash release/check-release.sh "$copy"
    (cd "$copy" && sha256sum -- "$tarball" >>SHA256SUMS)
    refused "the source tarball is not the commit" \
        bash release/check-release.sh "$copy"
    rm -rf "$copy" && cp -r "$1" "$copy"
    printf '\n' >>"$copy/$page"
    refused "differs from its checksum" bash release/check-release.sh "$copy"
    rm -rf "$copy" "$repack" && cp -r "$1" "$copy" && mkdir -p "$repack/x86" "$repack/i686"
    tar -xzf "$1/$x86" -C "$repack/x86"
    tar -xzf "$1/$i686" -C "$repack/i686"
    cp "$repack/x86/${x86%.tar.gz}/hi-there" "$repack/i686/${i686%.tar.gz}/hi-there"
    tar -czf "$copy/$i686" -C "$repack/i686" "${i686%.tar.gz}"
    resum "$i686"
    refused "is built for another machine" bash release/check-release.sh "$copy"
    rm -rf "$copy" "$repack" && cp -r "$1" "$copy"
    sed -i 's|<script type="application/gzip;base64" id="steps">[^<]*</script>|<script type="application/json" id="steps">null</script>|' \
        "$copy/$page"
    resum "$page"
    refused "carries no steps" bash release/check-release.sh "$copy"
    rm -rf "$copy"
}

release
echo "ok: the release, its check, its refusals and its catches"

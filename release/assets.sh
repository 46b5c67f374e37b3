# Sourced by the release command and its check, from the repository's top:
# what a release is made of, said once. Sets version, name (hi-there-VERSION),
# linux_triples, the Linux targets with a tarball each, the host's first, and
# assets, the name of every file of a release, and glibc_floor, the oldest GNU
# C library that the packages, linked dynamically, run on: Debian 12's
# compiler gives them that floor, and the README's table of systems is made
# from it. source_tar makes the source tarball.
# shellcheck shell=bash disable=SC2034 # for the scripts that source this
version=$(sed -n 's/^project(hi-there VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || {
    echo "no version in CMakeLists.txt" >&2
    exit 1
}
name=hi-there-$version
linux_triples=(x86_64-linux-gnu i686-linux-gnu aarch64-linux-gnu
    arm-linux-gnueabihf riscv64-linux-gnu s390x-linux-gnu)
assets=(SHA256SUMS "$name.tar.gz" "$name.html" "$name-x86_64-w64-mingw32.zip"
    "hi-there_${version}_amd64.deb" "$name-1.x86_64.rpm")
for triple in "${linux_triples[@]}"; do assets+=("$name-$triple.tar.gz"); done
glibc_floor=2.34

# source_tar COMMIT: the source tarball's contents, uncompressed, as git makes
# them from COMMIT (with its id in the archive's header): the same bytes
# whatever line ends the caller's git settings ask for.
source_tar() {
    git -c core.autocrlf=false -c core.eol=lf -c tar.umask=0022 archive \
        --format=tar --prefix="$name/" "$1"
}

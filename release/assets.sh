# Sourced by the release command and its check, from the repository's top:
# what a release is made of, said once. Sets version, name (hi-there-VERSION)
# and linux_triples, the Linux targets with a tarball each, the host's first.
# shellcheck shell=bash disable=SC2034 # for the scripts that source this
version=$(sed -n 's/^project(hi-there VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || {
    echo "no version in CMakeLists.txt" >&2
    exit 1
}
name=hi-there-$version
linux_triples=(x86_64-linux-gnu i686-linux-gnu aarch64-linux-gnu
    arm-linux-gnueabihf riscv64-linux-gnu s390x-linux-gnu)

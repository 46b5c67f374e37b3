# The shell tests' helpers, sourced by each of them (in tests/ and web/tests/):
# fail and skip say what went wrong, with what the test was doing where it
# names that in $what, and exit as ctest reads it: 1 a failure, 77 a skip.
# shellcheck shell=bash

fail() {
    printf 'FAIL%s: %s\n' "${what:+ ($what)}" "$*" >&2
    exit 1
}
skip() {
    printf 'SKIP%s: %s\n' "${what:+ ($what)}" "$*"
    exit 77
}

# Sourced by CI, the hosted runners' jobs and the release command: holds a
# test run to the tests that its target and host are expected to skip, so
# that a suite which starts skipping tests fails. A Windows program has no
# Linux system calls for strace to fail and no Unix terminal; node's WASI
# cannot pass EDQUOT on to a WASI program; macOS has no strace, no prlimit and
# no /dev/full; every other target skips nothing.
# shellcheck shell=bash

# shellcheck disable=SC2034 # for the scripts that source this
windows_skips=(fault.close-eio fault.close-edquot fault.write-eio
    fault.short-write fault.one-write process.stdout-terminal
    process.stdout-terminal-gone)
# shellcheck disable=SC2034
wasi_skips=(fault.close-edquot)
# shellcheck disable=SC2034
darwin_skips=(fault.close-eio fault.close-edquot fault.write-eio
    fault.short-write fault.one-write process.stdout-full
    fault.stdout-full-stderr-closed)

# web_sandbox_skips: the step server's sandboxed test, printed, where the
# server's sandbox cannot be made on this machine (bubblewrap in a container
# or under a kernel that lets no unprivileged user make user namespaces,
# as a hosted runner's Ubuntu does), with why on standard error; else none.
web_sandbox_skips() {
    local sandbox
    sandbox=$(dirname "${BASH_SOURCE[0]}")/../web/server/sandbox.mjs
    # shellcheck disable=SC2016 # the module's own text
    node --input-type=module -e 'import { pathToFileURL } from "node:url";
        const { probe } = await import(pathToFileURL(process.argv[1]));
        const why = probe();
        if (why !== null) { console.error(`the step server cannot sandbox here: ${why}`); }
        process.exit(why === null ? 0 : 1);' "$sandbox" || echo web.server-sandbox
}

# expect_skips LOG EXPECTED...: the ctest run whose output is the file LOG
# skipped exactly the tests EXPECTED. Every test that ctest's summary lists
# as not run must be one it read as skipped: a summary it cannot read fails.
expect_skips() {
    local log=$1 got want listed
    shift
    got=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$log" | sort)
    listed=$(awk '/^The following tests did not run:/ { on = 1; next }
        on && /^[[:space:]]+[0-9]+ - / { n++; next } { on = 0 } END { print n + 0 }' "$log")
    [ "$listed" -eq "$(grep -c . <<<"$got" || true)" ] || {
        printf 'ctest lists %s tests as not run, and the skips read from its log are:\n%s\n' \
            "$listed" "${got:-(none)}" >&2
        return 1
    }
    want=$(printf '%s\n' "$@" | sed '/^$/d' | sort)
    [ "$got" = "$want" ] || {
        printf 'skipped tests:\n%s\nexpected to skip:\n%s\n' \
            "${got:-(none)}" "${want:-(none)}" >&2
        return 1
    }
}

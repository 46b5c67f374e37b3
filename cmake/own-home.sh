# Sourced by CI and the release scripts: a HOME of their own for the tools
# that write into HOME (wine's prefix, rpm's database, the browsers' profiles,
# the caches of lintian, fontconfig and the rest), so that nothing of theirs
# lands in the user's. npm's cache and configuration, and the user's git
# settings (both of its global files), are still read where they are.
# shellcheck shell=bash

# own_home FOLDER: makes FOLDER the HOME, with wine's prefix in it. git reads
# the user's global settings as before: both files, the XDG one first, by a
# global file in FOLDER that includes them (git skips one that is missing).
own_home() {
    export npm_config_cache=${npm_config_cache:-$HOME/.npm}
    export npm_config_userconfig=${npm_config_userconfig:-$HOME/.npmrc}
    mkdir -p "$1"
    if [ -z "${GIT_CONFIG_GLOBAL-}" ]; then
        local file quoted
        {
            echo "[include]"
            for file in "${XDG_CONFIG_HOME:-$HOME/.config}/git/config" "$HOME/.gitconfig"; do
                quoted=${file//\\/\\\\}
                printf '\tpath = "%s"\n' "${quoted//\"/\\\"}"
            done
        } >"$1/gitconfig"
        export GIT_CONFIG_GLOBAL=$1/gitconfig
    fi
    export HOME=$1 WINEPREFIX=$1/wine
    own_wine_prefix=$WINEPREFIX
    unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
}

# wine_prefix: makes wine's prefix, once, and waits for its server to end, so
# that no test meets the notes that a new prefix's first run prints on
# standard error, and none passes only because wine is still running.
wine_prefix() {
    [ ! -d "$WINEPREFIX" ] && command -v wineboot >/dev/null || return 0
    # (without TMPDIR, with which Debian 13's wine 10 aborts)
    env -u TMPDIR WINEDEBUG=-all WINEDLLOVERRIDES=winewayland.drv=d wineboot -i \
        >/dev/null 2>&1
    env -u TMPDIR wineserver -w
}

# end_wine: stops the server of the prefix that own_home made, if wine made
# it, and removes its folder in /tmp, which wine names for the prefix's device
# and inode, in /tmp/.wine-UID or, as root, in a /tmp/wine-XXXXXX of its own;
# the user's own prefixes and servers stay.
end_wine() {
    [ -d "${own_wine_prefix-}" ] && command -v wineserver >/dev/null || return 0
    local device inode server
    read -r device inode < <(stat -c '%d %i' "$own_wine_prefix")
    env -u TMPDIR WINEPREFIX="$own_wine_prefix" wineserver -k 2>/dev/null || true
    env -u TMPDIR WINEPREFIX="$own_wine_prefix" wineserver -w 2>/dev/null || true
    for server in "/tmp/.wine-$(id -u)" /tmp/wine-*; do
        server=$server/$(printf 'server-%x-%x' "$device" "$inode")
        [ -O "$server" ] || continue
        rm -rf "$server"
        rmdir "${server%/*}" 2>/dev/null || true # if no other server is there
    done
}

# fresh_tools FOLDER: the tools get a HOME and a TMPDIR of their own in
# FOLDER, new and empty; nothing_left FOLDER [MORE...] then fails if they
# left anything there, or in the MORE folders, other temporary folders
# given them.
fresh_tools() {
    mkdir "$1/fresh-home" "$1/fresh-tmp"
    export HOME=$1/fresh-home TMPDIR=$1/fresh-tmp
}
nothing_left() {
    local left
    left=$(find "$1/fresh-home" "$1/fresh-tmp" "${@:2}" -mindepth 1 -maxdepth 3 |
        head -n 20)
    [ -z "$left" ] || {
        printf 'left behind in a fresh HOME or temporary folder:\n%s\n' "$left" >&2
        return 1
    }
}

# Sourced by tests/wine/run.sh and scripts/smoke-test.sh: runs tests/wine/cases.sh on a shared folder under
# this machine's Wine where its kernel runs 32-bit code, else inside the emulated guest (tests/wine/guest.sh).
# PLUGSTALL_WINE_GUEST=1 takes the guest anyway. Needs tests/require-tools.sh sourced first, and the current
# folder to be the repository's.
#
#   wine_where                 sets wineWhere: empty for this machine's Wine, else why the guest is used
#   run_cases <shared folder>  installs what is missing, runs the cases; their results are in
#                              <shared folder>/results/results.txt. Status 1, with casesFailure saying why,
#                              when they could not be run at all.

wine_where() {
    if [ "${PLUGSTALL_WINE_GUEST:-0}" = 1 ]; then
        wineWhere="in the emulated guest (PLUGSTALL_WINE_GUEST=1)"
    elif tests/wine/kernel-runs-32bit.sh; then
        wineWhere=""
    else
        wineWhere="in the emulated guest (this machine's kernel runs no 32-bit code)"
    fi
}

run_cases() {
    local share="$1" missing
    casesFailure=""
    [ -n "${wineWhere+set}" ] || wine_where
    if [ -z "$wineWhere" ]; then
        if missing="$(missing_tools xdotool=xdotool Xvfb=xvfb import=imagemagick convert=imagemagick \
                                    /usr/lib/wine/wine=wine32:i386 /usr/lib/wine/wine64=wine64)"; then
            casesFailure="missing: $missing; scripts/install-deps.sh wine installs them"
            return 1
        fi
        bash "$share/cases.sh" "$share" "$share/results"
        return 0
    fi
    scripts/install-deps.sh guest || { casesFailure="the guest's packages could not be installed"; return 1; }
    if ! tests/wine/guest.sh "$share"; then
        casesFailure="see the line above"
        return 1
    fi
}

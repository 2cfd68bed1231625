# Sourced by the test scripts. A missing program fails its stage with one line that names the program and the
# Debian package that brings it, before its absence can show as some other fault.
#
#   missing_tools <program=package>...   prints "program (Debian package package)" for each one that cannot be
#                                        started (a name on the PATH, or a full path); status 1 when all can
missing_tools() {
    local pair program found=""
    for pair in "$@"; do
        program="${pair%%=*}"
        if ! command -v "$program" > /dev/null 2>&1; then
            found+="${found:+, }$program (Debian package ${pair#*=})"
        fi
    done
    [ -n "$found" ] && echo "$found"
}

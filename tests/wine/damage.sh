# Sourced by tests/wine/run.sh and tests/release/run.sh.
# damage_entry <exe> <entry name> <copy>: a damaged download of the program: the copy with the middle byte of
# the entry's stored data inverted. The entry is found by its name in its local header (the name follows the
# header's 30 bytes), which comes before any other copy of the name in the file.
damage_entry() {
    local name="$2" at header size nameLength extraLength data byte
    at="$(grep -obUaF -m 1 "$name" "$1" | head -n 1 | cut -d: -f1)"
    [ -n "$at" ] && [ "$at" -ge 30 ] || return 1
    header=$((at - 30))
    [ "$(od -An -tx1 -j "$header" -N 4 "$1" | tr -d ' \n')" = 504b0304 ] || return 1
    size=$(od -An -tu4 -j $((header + 18)) -N 4 "$1" | tr -d ' ')
    nameLength=$(od -An -tu2 -j $((header + 26)) -N 2 "$1" | tr -d ' ')
    extraLength=$(od -An -tu2 -j $((header + 28)) -N 2 "$1" | tr -d ' ')
    [ "$nameLength" -eq "${#name}" ] && [ "$size" -gt 0 ] || return 1
    data=$((header + 30 + nameLength + extraLength + size / 2))
    byte=$(od -An -tu1 -j "$data" -N 1 "$1" | tr -d ' ')
    cp "$1" "$3" && printf "\\$(printf '%03o' $((byte ^ 255)))" | dd of="$3" bs=1 seek="$data" conv=notrunc status=none
}

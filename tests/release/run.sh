#!/usr/bin/env bash
# Tests of Plugstall.exe as a maker ships it:
#   - the release executable: stripped, its symbols in Plugstall.exe.debug beside it (a crash address reads
#     as a function and a source line), no path of the build machine inside, at most 4 MB over its payload;
#   - reproducible: a second clean build, from a copy of the sources in another folder (without the git
#     history, so given SOURCE_DATE_EPOCH), into another build folder, later, in another time zone and with
#     ccache off, gives the same bytes;
#   - signed: with a throwaway CA and code-signing certificate made here, the build signs the executable,
#     `osslsigncode verify` with that CA passes and fails on a copy with one changed byte; the password shows
#     up in no output and no file; each bad input stops the build with one line and leaves no executable;
#   - the signed program runs and installs the sample product in a 32-bit Wine prefix;
#   - the maker's smoke test (scripts/smoke-test.sh) passes on the signed program, and fails, naming the step,
#     on a copy with a damaged payload and on files that are no Plugstall.exe.
#
#   tests/release/run.sh [Windows build folder]     (default build-windows32, made by scripts/build-windows.sh)
#
# The second build takes as long as the first one without ccache (about 8 to 12 minutes on 2 cores).
set -uo pipefail

# The Wine case needs a display: scripts/test.sh has one; run alone, the script makes its own.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi

cd "$(dirname "$0")/../.."
repo="$PWD"
build="$(realpath -m "${1:-build-windows32}")"
work="$(mktemp -d /tmp/plugstall-release.XXXXXX)"
startTime=$SECONDS
passed=0
failed=0

pass() { passed=$((passed + 1)); echo "PASS  $1"; }
fail() { failed=$((failed + 1)); echo "FAIL  $1${2:+: $2}"; }
check() { # <label> <detail on failure> <command...>
    local label="$1" detail="$2"
    shift 2
    if "$@"; then pass "$label"; else fail "$label" "$detail"; fi
}

cleanup() {
    rm -rf "$work"
}
trap cleanup EXIT

mingw=i686-w64-mingw32

. "$repo/tests/require-tools.sh"
if missing="$(missing_tools $mingw-objdump=binutils-mingw-w64-i686 $mingw-nm=binutils-mingw-w64-i686 \
                            $mingw-addr2line=binutils-mingw-w64-i686 osslsigncode=osslsigncode openssl=openssl \
                            git=git cmake=cmake)"; then
    fail "the programs the release checks use" "missing: $missing; scripts/install-deps.sh windows installs them"
fi

#==============================================================================
# The release executable.

check_release() { # <build folder>
    local dir="$1" exe="$1/Plugstall.exe" symbols="$1/Plugstall.exe.debug" sections address line payload size
    sections="$($mingw-objdump -h "$exe" 2> /dev/null)"
    check "Plugstall.exe carries no debug information and no symbol table" "$(grep -o '\.debug_[a-z]*' <<< "$sections" | tr '\n' ' ')" \
        bash -c "! grep -q '\.debug_' <<< \"\$1\" && [ -z \"\$($mingw-nm \"\$2\" 2> /dev/null)\" ]" - "$sections" "$exe"
    check "Plugstall.exe names its symbols file Plugstall.exe.debug" "no .gnu_debuglink" \
        bash -c "$mingw-objdump -s -j .gnu_debuglink \"\$1\" 2> /dev/null | grep -q 'Plugstall.exe.d'" - "$exe"

    # Reading a crash: an address inside PlugstallApplication::initialise gives back its name and source line.
    address="$($mingw-nm "$symbols" 2> /dev/null | sed -n 's/^\([0-9a-f]*\) T __ZN20PlugstallApplication10initialise.*/\1/p' | head -n 1)"
    line="$([ -n "$address" ] && $mingw-addr2line -f -C -e "$symbols" "0x$address" 2> /dev/null | tr '\n' ' ')"
    check "Plugstall.exe.debug reads a crash address as a function and source line ($line)" "${line:-no symbol for PlugstallApplication::initialise}" \
        grep -qE 'PlugstallApplication(::|10)initialise.* (plugstall-build/)?plugstall/app/PlugstallApplication\.cpp:[0-9]+ $' <<< "$line"

    # No folder of this machine: neither the sources, nor the build, nor the home or temporary folders.
    local found="" where
    for where in "$repo" "$dir" "$HOME" "/tmp/" "$(dirname "$repo")"; do
        grep -qaF "$where" "$exe" && found+=" $where in Plugstall.exe;"
        grep -qaF "$where" "$symbols" && found+=" $where in Plugstall.exe.debug;"
    done
    check "no path of the build machine in Plugstall.exe or its symbols" "$found" test -z "$found"

    payload="$(find "$dir/sample" -maxdepth 1 -name 'Brivance-x1.zip' -printf '%s' 2> /dev/null)"
    size="$(stat -c %s "$exe")"
    check "Plugstall.exe is at most 4 MB over its payload: $size - ${payload:-?} = $((size - ${payload:-0})) bytes" "" \
        test -n "$payload" -a $((size - ${payload:-0})) -le $((4 * 1024 * 1024))
}

#==============================================================================
# A second build from a copy of the sources, elsewhere, later, in another time zone, with ccache off.

second="$work/build-elsewhere"
copy="$work/sources-elsewhere"

# The copy has no git history: like any exported source tree, every build of it (the signing ones too) is given
# the moment of the last commit.
SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct 2> /dev/null)}"
export SOURCE_DATE_EPOCH

second_build() {
    local began=$SECONDS
    mkdir -p "$copy"
    (cd "$repo" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) | tar -xf - -C "$copy"
    (cd "$copy" && TZ=Pacific/Kiritimati CCACHE_DISABLE=1 BUILD_DIR="$second" scripts/build-windows.sh) > "$work/second.log" 2>&1
    local status=$?
    echo "      (second clean build took $((SECONDS - began)) s)"
    return $status
}

#==============================================================================
# Signing, through the build of the second folder.

password='throwaway pass phrase "quoted" $HOME;'
certs="$work/certs"

make_certificates() {
    mkdir -p "$certs" && cd "$certs" || return 1
    export PLUGSTALL_TEST_PASSWORD="$password"
    {
        openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj "/CN=Plugstall Test CA" \
            -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
        openssl req -newkey rsa:2048 -nodes -keyout maker.key -out maker.csr -subj "/CN=Test Maker"
        printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > codesign.ext
        printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' > tls.ext
        openssl x509 -req -in maker.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -extfile codesign.ext -out maker.pem
        openssl x509 -req -in maker.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -extfile tls.ext -out tls.pem
        # Valid for no time at all: expired a second later.
        openssl x509 -req -in maker.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 0 -extfile codesign.ext -out expired.pem
        openssl pkcs12 -export -in maker.pem -inkey maker.key -certfile ca.pem -out maker.p12 -passout env:PLUGSTALL_TEST_PASSWORD
        openssl pkcs12 -export -in tls.pem -inkey maker.key -out tls.p12 -passout env:PLUGSTALL_TEST_PASSWORD
        openssl pkcs12 -export -in expired.pem -inkey maker.key -out expired.p12 -passout env:PLUGSTALL_TEST_PASSWORD
        openssl pkcs12 -export -nokeys -in maker.pem -out nokey.p12 -passout env:PLUGSTALL_TEST_PASSWORD
    } > openssl.log 2>&1
    local status=$?
    unset PLUGSTALL_TEST_PASSWORD
    (umask 077 && printf '%s\n' "$password" > password.txt && echo "not the password" > wrong.txt)
    rm -f maker.key ca.key
    cd "$repo"
    sleep 1
    return $status
}

# sign_build <log> <configure options...>: configures the second build folder with these signing settings
# (the others emptied) and builds the installer.
sign_build() {
    local log="$1"
    shift
    cmake -S "$copy" -B "$second" -DPLUGSTALL_SIGN_PASSWORD_FILE= -DPLUGSTALL_SIGN_TIMESTAMP_URL= "$@" > "$log" 2>&1 \
        && cmake --build "$second" --target Plugstall -v >> "$log" 2>&1
}

# The expected line is the build's own words; where it ends in " (...)", the build quotes the signing tool's
# message there, whose wording differs between osslsigncode versions (Debian 12's 2.5, backports' 2.9).
signing_refused() { # <label> <expected line> <configure options...>
    local label="$1" expected="$2" log="$work/refused-$RANDOM.log" lines line
    shift 2
    sign_build "$log" "$@"
    local status=$?
    lines="$(grep -c '^Code signing of Plugstall.exe stopped: ' "$log")"
    line="$(grep -m 1 '^Code signing of Plugstall.exe stopped: ' "$log")"
    if [[ "$expected" == *" (...)" ]]; then
        [[ "$line" == "Code signing of Plugstall.exe stopped: ${expected% (...)} ("?*")" ]] \
            && line="Code signing of Plugstall.exe stopped: $expected"
    fi
    if [ $status -ne 0 ] && [ "$lines" = 1 ] && [ "$line" = "Code signing of Plugstall.exe stopped: $expected" ] \
       && [ ! -e "$second/Plugstall.exe" ]; then
        pass "$label stops the build with one line, and no Plugstall.exe is left"
    else
        fail "$label" "status $status, $lines lines, exe $([ -e "$second/Plugstall.exe" ] && echo left || echo gone): $(grep -m 3 'stopped\|rror' "$log" | tr '\n' '|')"
    fi
}

same_but_checksum() { # <exe with padding> <exe>
    local size checksumAt
    size=$(stat -c %s "$2")
    checksumAt=$(( $(od -An -tu4 -j 60 -N 4 "$2") + 88 )) # PE header + 24 + 64
    cmp -s -n $checksumAt "$1" "$2" && cmp -s -i $((checksumAt + 4)) -n $((size - checksumAt - 4)) "$1" "$2" \
        && [ -z "$(tail -c +$((size + 1)) "$1" | tr -d '\0')" ] && [ $(($(stat -c %s "$1") - size)) -lt 8 ]
}

signing_tests() {
    local log="$work/signed.log" signed="$work/signed/Plugstall.exe" tampered="$work/tampered.exe"

    if ! make_certificates; then
        fail "throwaway CA and code-signing certificate" "$(tail -3 "$certs/openssl.log")"
        return 1
    fi

    # The password from a file.
    sign_build "$log" -DPLUGSTALL_SIGN_PKCS12="$certs/maker.p12" -DPLUGSTALL_SIGN_PASSWORD_FILE="$certs/password.txt"
    local status=$?
    check "the build signs Plugstall.exe and says so" "$(tail -5 "$log")" \
        bash -c "[ $status -eq 0 ] && grep -q '^Plugstall.exe: .*signed; symbols in Plugstall.exe.debug' \"\$1\"" - "$log"
    mkdir -p "$work/signed" && cp "$second/Plugstall.exe" "$signed" 2> /dev/null
    check "osslsigncode verify with the throwaway CA passes" "$(osslsigncode verify -CAfile "$certs/ca.pem" -in "$signed" 2>&1 | tail -3)" \
        bash -c "osslsigncode verify -CAfile \"\$1\" -in \"\$2\" > /dev/null 2>&1" - "$certs/ca.pem" "$signed"

    # One byte changed inside the program's code.
    cp "$signed" "$tampered"
    local offset
    offset=$(( $(stat -c %s "$signed") / 3 ))
    printf "\\$(printf '%03o' $(( ( $(od -An -tu1 -j $offset -N 1 "$signed") + 1 ) % 256 )))" \
        | dd of="$tampered" bs=1 seek=$offset conv=notrunc 2> /dev/null
    check "a copy with one changed byte fails the verification" "" \
        bash -c "! cmp -s \"\$1\" \"\$2\" && ! osslsigncode verify -CAfile \"\$3\" -in \"\$2\" > /dev/null 2>&1" - "$signed" "$tampered" "$certs/ca.pem"

    # The signature covers the reproducible bytes: removing it gives them back, but for the header's checksum
    # and the zero bytes that pad the file to a multiple of 8 for the signature.
    osslsigncode remove-signature -in "$signed" -out "$work/unsigned.exe" > /dev/null 2>&1
    check "removing the signature gives back the unsigned build, but for the checksum and padding" "" \
        same_but_checksum "$work/unsigned.exe" "$build/Plugstall.exe"

    # The password from the environment.
    log="$work/signed-env.log"
    PLUGSTALL_SIGN_PASSWORD="$password" sign_build "$log" -DPLUGSTALL_SIGN_PKCS12="$certs/maker.p12"
    check "with the password in PLUGSTALL_SIGN_PASSWORD the build signs it too" "$(tail -3 "$log")" \
        bash -c "osslsigncode verify -CAfile \"\$1\" -in \"\$2\" > /dev/null 2>&1" - "$certs/ca.pem" "$second/Plugstall.exe"

    # Neither output (verbose build included) nor any file of the build holds the password.
    local leaks
    leaks="$(grep -rlaF -- "$password" "$work"/*.log "$second" 2> /dev/null | tr '\n' ' ')"
    check "the password appears in no output and no file of the build" "found in: $leaks" test -z "$leaks"

    # Bad input, one row each: what | the line the build must stop with | PKCS#12 file | password file | timestamp URL
    # (@ stands for the folder of the certificates).
    local label expected p12 passwordFile url
    while IFS='|' read -r label expected p12 passwordFile url; do
        signing_refused "$label" "${expected//@/$certs}" -DPLUGSTALL_SIGN_PKCS12="${p12//@/$certs}" \
            -DPLUGSTALL_SIGN_PASSWORD_FILE="${passwordFile//@/$certs}" -DPLUGSTALL_SIGN_TIMESTAMP_URL="$url"
    done << EOF
a wrong password|the password does not open the PKCS#12 file @/maker.p12 (wrong password, or not a PKCS#12 file)|@/maker.p12|@/wrong.txt|
a missing PKCS#12 file|the PKCS#12 file @/missing.p12 does not exist|@/missing.p12|@/password.txt|
a missing password file|the password file @/missing.txt does not exist|@/maker.p12|@/missing.txt|
no password at all|no password for @/maker.p12: give a password file (PLUGSTALL_SIGN_PASSWORD_FILE) or set the environment variable PLUGSTALL_SIGN_PASSWORD|@/maker.p12||
a certificate for TLS servers|the certificate "CN = Test Maker" in @/tls.p12 is not for code signing (its extended key usage lacks Code Signing)|@/tls.p12|@/password.txt|
an expired certificate|the certificate "CN = Test Maker" in @/expired.p12 expired on $(openssl x509 -in "$certs/expired.pem" -noout -enddate | sed 's/^notAfter=//')|@/expired.p12|@/password.txt|
a PKCS#12 file without a key|@/nokey.p12 holds no private key: export the certificate together with its key|@/nokey.p12|@/password.txt|
an unreachable timestamp server|the timestamp server http://127.0.0.1:9/ did not answer (...)|@/maker.p12|@/password.txt|http://127.0.0.1:9/
EOF

    # A password given to CMake would sit in CMakeCache.txt: configuring refuses it and keeps nothing.
    log="$work/password-variable.log"
    cmake -S "$copy" -B "$second" -DPLUGSTALL_SIGN_PASSWORD="$password" > "$log" 2>&1
    status=$?
    check "a password given as a CMake variable is refused and not kept" "$(tail -3 "$log")" \
        bash -c "[ $status -ne 0 ] && grep -q 'PLUGSTALL_SIGN_PASSWORD is not taken as a CMake variable' \"\$1\" && ! grep -rqaF -- \"\$2\" \"\$3/CMakeCache.txt\"" \
        - "$log" "$password" "$second"
}

#==============================================================================
# The signed program under Wine: a 32-bit prefix, "I Agree", "Install Now!", confirm, finished. It runs as the
# 32-bit installation case of the Wine cases (tests/wine/cases.sh), with their waits for the window to settle,
# on this machine's Wine where its kernel runs 32-bit code, else in their emulated guest (tests/wine/guest.sh).

. "$repo/tests/wine/run-cases.sh"

wine_install() { # <signed exe>
    local share="$work/wine-share" result
    rm -rf "$share"
    mkdir -p "$share"
    cp "$1" "$share/Plugstall.exe"
    cp "$repo/tests/wine/cases.sh" "$repo/tests/wine/wine-env.sh" "$share/"
    echo install-32 > "$share/only"
    if ! run_cases "$share" > "$work/wine-cases.log" 2>&1; then
        fail "the signed Plugstall.exe under Wine" "${casesFailure:-the cases could not be run}"
        return
    fi
    result="$(cat "$share/results/results.txt" 2> /dev/null)"
    check "the signed Plugstall.exe installs the sample product under Wine (32-bit prefix) and ends with exit code 0" \
        "$(grep -h '^FAIL\|failed' "$share/results/results.txt" "$work/wine-cases.log" 2> /dev/null | head -n 3 | tr '\n' ' ')" \
        bash -c 'grep -q "^PASS  32-bit Windows: I Agree, Install Now!, confirm, finished, exit code 0" <<< "$1" \
                 && grep -q "^END .* 0 failed" <<< "$1"' - "$result"
}

#==============================================================================
# The maker's smoke test (scripts/smoke-test.sh) on the release as it ships, signed; and its failures, each
# naming its step: a copy whose payload is damaged, and files that are no Plugstall.exe.

. "$repo/tests/wine/damage.sh"

# smoke_fails <label> <file> <step>: the smoke test of the file fails, and its last line names the step.
smoke_fails() {
    local output status last
    output="$("$repo/scripts/smoke-test.sh" "$2" 2>&1)"
    status=$?
    last="$(tail -n 1 <<< "$output")"
    check "the smoke test of $1 fails at \"$3\"" "status $status: $(tr '\n' '|' <<< "$output" | tail -c 400)" \
        bash -c '[ "$1" -eq 1 ] && [[ "$2" == *": FAILED at \"$3\"" ]] && grep -q "^FAIL  $3: " <<< "$4"' - "$status" "$last" "$3" "$output"
}

smoke_tests() { # <signed exe>
    local output status
    output="$(SMOKE_RESULTS="$work/smoke-results" "$repo/scripts/smoke-test.sh" "$1" 2>&1)"
    status=$?
    echo "$output" > "$work/smoke.log"
    check "the maker's smoke test passes on the signed Plugstall.exe ($(grep -c '^PASS ' <<< "$output") steps)" \
        "status $status: $(grep -m 1 '^FAIL' <<< "$output")" \
        bash -c '[ "$1" -eq 0 ] && [[ "$(tail -n 1 <<< "$2")" == *": passed, all "* ]] && ! grep -q "^FAIL" <<< "$2"' - "$status" "$output"

    if damage_entry "$1" "VST3 64bit/Brivance.vst3" "$work/PlugstallDamaged.exe"; then
        smoke_fails "a copy with one byte of its payload inverted" "$work/PlugstallDamaged.exe" "the payload is whole"
    else
        fail "a damaged copy of the signed Plugstall.exe" "no stored entry \"VST3 64bit/Brivance.vst3\" found in it"
    fi
    smoke_fails "a text file" "$repo/README.md" "a 32-bit Windows program"
    # A 32-bit Windows program of the build, without a payload.
    smoke_fails "another 32-bit Windows program" "$build/wine-test/plugstall_symlink_check.exe" "the payload inside it"
}

#==============================================================================
if [ ! -f "$build/Plugstall.exe" ]; then
    fail "the release build" "$build/Plugstall.exe is missing: run scripts/build-windows.sh first"
else
    check_release "$build"

    if second_build; then
        check "a second clean build elsewhere gives the same Plugstall.exe" "$(cmp "$build/Plugstall.exe" "$second/Plugstall.exe" 2>&1)" \
            cmp -s "$build/Plugstall.exe" "$second/Plugstall.exe"
        check "and the same Plugstall.exe.debug" "$(cmp "$build/Plugstall.exe.debug" "$second/Plugstall.exe.debug" 2>&1)" \
            cmp -s "$build/Plugstall.exe.debug" "$second/Plugstall.exe.debug"
        signing_tests && wine_install "$work/signed/Plugstall.exe" && smoke_tests "$work/signed/Plugstall.exe"
    else
        fail "the second clean build" "$(grep -m 5 -i 'error' "$work/second.log" | tr '\n' '|')"
    fi
fi

echo "      (release tests took $((SECONDS - startTime)) s)"
echo "Release: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

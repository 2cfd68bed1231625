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
    [ -z "${tsaPid:-}" ] || kill "$tsaPid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mingw=i686-w64-mingw32

. "$repo/tests/require-tools.sh"
if missing="$(missing_tools $mingw-objdump=binutils-mingw-w64-i686 $mingw-nm=binutils-mingw-w64-i686 \
                            $mingw-addr2line=binutils-mingw-w64-i686 osslsigncode=osslsigncode openssl=openssl \
                            git=git cmake=cmake softhsm2-util=softhsm2 pkcs11-tool=opensc python3=python3)"; then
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
    # The CA's key stays for the token's certificates (make_token), which removes it.
    rm -f maker.key
    cd "$repo"
    sleep 1
    return $status
}

# sign_build <log> <configure options...>: configures the second build folder with these signing settings
# (the others emptied) and builds the installer.
sign_build() {
    local log="$1"
    shift
    cmake -S "$copy" -B "$second" -DPLUGSTALL_SIGN_PKCS12= -DPLUGSTALL_SIGN_PASSWORD_FILE= -DPLUGSTALL_SIGN_PKCS11_MODULE= \
          -DPLUGSTALL_SIGN_KEY= -DPLUGSTALL_SIGN_CERTS= -DPLUGSTALL_SIGN_PIN_FILE= -DPLUGSTALL_SIGN_CAFILE= \
          -DPLUGSTALL_SIGN_TIMESTAMP_URL= "$@" > "$log" 2>&1 \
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
# Signing with a key that never leaves a token (SoftHSM2), with a signing command, and timestamps from a
# local RFC 3161 server. The token is reached through OpenSC's PKCS#11 spy, which logs every call: the logins
# and signatures the build asks for are counted there.

softhsm=/usr/lib/softhsm/libsofthsm2.so
engines="$(openssl version -e 2> /dev/null | sed -n 's/^ENGINESDIR: "\(.*\)"$/\1/p')"
spy="$(dirname "${engines:-/usr/lib/x86_64-linux-gnu/engines-3}")/pkcs11/pkcs11-spy.so"
pin='24;68 "pin" $HOME'
tokenKey='pkcs11:token=Plugstall%20Test;object=maker'
tsaPid=""

make_token() {
    local dir="$work/token"
    mkdir -p "$dir/tokens" && cd "$dir" || return 1
    printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$dir/tokens" > softhsm2.conf
    export SOFTHSM2_CONF="$dir/softhsm2.conf" PKCS11SPY="$softhsm" PKCS11SPY_OUTPUT="$work/spy.log"
    (umask 077 && printf '%s\n' "$pin" > pin.txt && echo "1111" > wrong.txt)
    printf 'openssl_conf = init\n[init]\nengines = engines\n[engines]\npkcs11 = pkcs11\n[pkcs11]\nengine_id = pkcs11\nMODULE_PATH = %s\n' \
        "$softhsm" > engine.cnf
    {
        softhsm2-util --init-token --free --label "Plugstall Test" --so-pin 87654321 --pin "$pin"
        # Generated inside the token and sensitive: the private key never leaves it.
        pkcs11-tool --module "$softhsm" --token-label "Plugstall Test" --login --pin "$pin" --keypairgen \
            --key-type rsa:3072 --sensitive --label maker --id 01
        (OPENSSL_CONF=engine.cnf openssl req -new -engine pkcs11 -keyform engine -key "$tokenKey" -passin file:pin.txt \
            -subj "/CN=Token Maker" -out token.csr < /dev/null; exit 0)
        openssl x509 -req -in token.csr -CA "$certs/ca.pem" -CAkey "$certs/ca.key" -CAcreateserial -days 30 \
            -extfile "$certs/codesign.ext" -out token.pem
        openssl x509 -req -in token.csr -CA "$certs/ca.pem" -CAkey "$certs/ca.key" -CAcreateserial -days 0 \
            -extfile "$certs/codesign.ext" -out expired.pem
        # The token holds its certificate too, as a maker's token often does.
        openssl x509 -in token.pem -outform DER -out token.der
        pkcs11-tool --module "$softhsm" --token-label "Plugstall Test" --login --pin "$pin" --write-object token.der \
            --type cert --label maker --id 01
        # A CA that has signed none of them.
        openssl req -x509 -newkey rsa:2048 -nodes -keyout other-ca.key -out other-ca.pem -days 30 -subj "/CN=Another CA" \
            -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
        # The timestamp authority of the local server.
        openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj "/CN=Plugstall Test TSA"
        printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n' > tsa.ext
        openssl x509 -req -in tsa.csr -CA "$certs/ca.pem" -CAkey "$certs/ca.key" -CAcreateserial -days 30 -extfile tsa.ext -out tsa.pem
    } > token.log 2>&1
    local status=$?
    cat token.pem "$certs/ca.pem" > chain.pem
    cat expired.pem "$certs/ca.pem" > expired-chain.pem
    # The certificate of the PKCS#12 tests is for another key.
    cat "$certs/maker.pem" "$certs/ca.pem" > other-chain.pem
    printf '[tsa]\ndefault_tsa = local\n[local]\nserial = %s/tsa.serial\ncrypto_device = builtin\nsigner_cert = %s/tsa.pem\ncerts = %s\nsigner_key = %s/tsa.key\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256, sha384, sha512\naccuracy = secs:1\ness_cert_id_alg = sha256\n' \
        "$dir" "$dir" "$certs/ca.pem" "$dir" > tsa.cnf
    rm -f "$certs/ca.key"
    cd "$repo"
    sleep 1
    [ $status -eq 0 ] && [ -s "$dir/token.pem" ]
}

start_timestamp_server() {
    python3 "$repo/tests/release/timestamp-server.py" "$work/token/tsa.cnf" "$work/tsa.port" > "$work/tsa.log" 2>&1 &
    tsaPid=$!
    local deadline=$((SECONDS + 10))
    while [ ! -s "$work/tsa.port" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    [ -s "$work/tsa.port" ]
}

logins() { cat "$work/spy.log" 2> /dev/null | grep -c '^[0-9]*: C_Login$'; }
signatures() { cat "$work/spy.log" 2> /dev/null | grep -c '^[0-9]*: C_Sign$'; }
has_signature() { osslsigncode extract-signature -in "$1" -out "$work/extracted-$RANDOM.sig" > /dev/null 2>&1; }
export -f logins signatures has_signature
export work

token_tests() {
    local log="$work/token-signed.log" token="$work/token" status missing=""
    [ -f "$softhsm" ] || missing+=" $softhsm (Debian package softhsm2)"
    [ -f "$spy" ] || missing+=" $spy (Debian package opensc-pkcs11)"
    [ -f "$engines/pkcs11.so" ] || missing+=" $engines/pkcs11.so (Debian package libengine-pkcs11-openssl)"
    if [ -n "$missing" ]; then
        fail "signing with a token" "missing:$missing; scripts/install-deps.sh windows installs them"
        return 1
    fi

    if ! make_token; then
        fail "a SoftHSM2 token with a sensitive key and its certificate" "$(tail -3 "$work/token/token.log" | tr '\n' '|')"
        return 1
    fi

    # With the PIN from a file and the CA file: one login for the test digest, one for the signature; the
    # chain is checked.
    rm -f "$work/spy.log"
    sign_build "$log" -DPLUGSTALL_SIGN_PKCS11_MODULE="$spy" -DPLUGSTALL_SIGN_KEY="$tokenKey" \
        -DPLUGSTALL_SIGN_CERTS="$token/chain.pem" -DPLUGSTALL_SIGN_PIN_FILE="$token/pin.txt" -DPLUGSTALL_SIGN_CAFILE="$certs/ca.pem"
    status=$?
    check "the build signs Plugstall.exe with the key in the token ($(logins) logins, $(signatures) signatures) and checks the chain" \
        "status $status: $(grep -m 3 'Code signing\|rror' "$log" | tr '\n' '|')" \
        bash -c "[ $status -eq 0 ] && [ \"\$(logins)\" = 2 ] && [ \"\$(signatures)\" = 2 ] \
                 && grep -qF 'Code signing of Plugstall.exe: signed by \"CN = Token Maker\"; the signature matches the program, and its chain to $certs/ca.pem is checked' \"\$1\" \
                 && osslsigncode verify -CAfile \"\$2\" -in \"\$3\" > /dev/null 2>&1" - "$log" "$certs/ca.pem" "$second/Plugstall.exe"
    check "without a timestamp the build warns once that the signature stops verifying when the certificate expires" "" \
        test "$(grep -c '^Code signing of Plugstall.exe: warning: the signature has no timestamp, so it stops verifying when the certificate expires on ' "$log")" = 1
    cp "$second/Plugstall.exe" "$work/token-signed.exe"

    # Another installer of the same build, linked again under the same settings, is not sent to the token.
    rm -f "$work/spy.log" "$second/wine-test/PlugstallModern.exe"
    cmake --build "$second" --target PlugstallModern > "$work/modern.log" 2>&1
    check "a test installer of the same build is not signed and never reaches the token" "$(logins) logins" \
        bash -c "[ -f \"\$1\" ] && ! has_signature \"\$1\" && [ \"\$(logins)\" = 0 ]" - "$second/wine-test/PlugstallModern.exe"

    # The PIN from the environment; it shows up in no output and no file of the build.
    log="$work/token-env.log"
    PLUGSTALL_SIGN_PIN="$pin" sign_build "$log" -DPLUGSTALL_SIGN_PKCS11_MODULE="$softhsm" -DPLUGSTALL_SIGN_KEY="$tokenKey" \
        -DPLUGSTALL_SIGN_CERTS="$token/chain.pem"
    status=$?
    check "with the PIN in PLUGSTALL_SIGN_PIN the build signs it too, and says the chain was not checked" "$(tail -3 "$log")" \
        bash -c "[ $status -eq 0 ] && grep -q '; its chain was not checked (no CA file given' \"\$1\" \
                 && osslsigncode verify -CAfile \"\$2\" -in \"\$3\" > /dev/null 2>&1" - "$log" "$certs/ca.pem" "$second/Plugstall.exe"
    # No certificate file: the certificate comes from the token.
    log="$work/token-certificate.log"
    sign_build "$log" -DPLUGSTALL_SIGN_PKCS11_MODULE="$softhsm" -DPLUGSTALL_SIGN_KEY="$tokenKey" \
        -DPLUGSTALL_SIGN_PIN_FILE="$token/pin.txt" -DPLUGSTALL_SIGN_CAFILE="$certs/ca.pem"
    status=$?
    check "without a certificate file the build signs with the certificate the token holds" "$(grep -m 3 'Code signing\|rror' "$log" | tr '\n' '|')" \
        bash -c "[ $status -eq 0 ] && grep -q '^Code signing of Plugstall.exe: signed by \"CN = Token Maker\"; the signature matches the program, and its chain' \"\$1\"" - "$log"

    local leaks
    leaks="$(grep -rlaF -- "$pin" "$work"/*.log "$second" 2> /dev/null | tr '\n' ' ')"
    check "the PIN appears in no output and no file of the build" "found in: $leaks" test -z "$leaks"

    # Each refusal, one row: what | the line | key URI | certificates | PIN file (@: the token's folder).
    local label expected key chain pinFile
    while IFS='|' read -r label expected key chain pinFile; do
        rm -f "$work/spy.log"
        signing_refused "$label" "${expected//@/$token}" -DPLUGSTALL_SIGN_PKCS11_MODULE="$spy" -DPLUGSTALL_SIGN_KEY="$key" \
            -DPLUGSTALL_SIGN_CERTS="${chain//@/$token}" -DPLUGSTALL_SIGN_PIN_FILE="${pinFile//@/$token}"
        if [ "$pinFile" = "@/wrong.txt" ]; then
            check "  and the wrong PIN reached the token once" "$(logins) logins" test "$(logins)" = 1
        fi
    done << ROWS
a wrong PIN|the token refused the PIN for $tokenKey; it was tried once and is not tried again (tokens lock after a few wrong tries)|$tokenKey|@/chain.pem|@/wrong.txt
a key URI that names nothing|the token holds no private key that pkcs11:token=Plugstall%20Test;object=nothing names|pkcs11:token=Plugstall%20Test;object=nothing|@/chain.pem|@/pin.txt
a certificate for another key|the certificate "CN = Test Maker" in @/other-chain.pem is not for the key $tokenKey (it does not verify the key's test signature)|$tokenKey|@/other-chain.pem|@/pin.txt
an expired certificate|the certificate "CN = Token Maker" in @/expired-chain.pem expired on $(openssl x509 -in "$token/expired.pem" -noout -enddate | sed 's/^notAfter=//')|$tokenKey|@/expired-chain.pem|@/pin.txt
ROWS

    # A PIN inside the URI, or given to CMake, would sit in CMakeCache.txt: configuring refuses both.
    log="$work/pin-variable.log"
    cmake -S "$copy" -B "$second" -DPLUGSTALL_SIGN_KEY="$tokenKey;pin-value=98765" > "$log" 2>&1
    local inUri=$?
    cmake -S "$copy" -B "$second" -DPLUGSTALL_SIGN_PIN=98765 >> "$log" 2>&1
    status=$?
    check "a PIN inside the key's URI and a PIN given as a CMake variable are refused and not kept" "$(tail -3 "$log")" \
        bash -c "[ $inUri -ne 0 ] && [ $status -ne 0 ] && grep -q 'PLUGSTALL_SIGN_KEY carries a PIN' \"\$1\" \
                 && grep -q 'PLUGSTALL_SIGN_PIN is not taken as a CMake variable' \"\$1\" && ! grep -qaF 98765 \"\$2/CMakeCache.txt\"" \
        - "$log" "$second"

    # A timestamp from the local server: no warning, and the signature still verifies at a time when the
    # certificate has expired; the untimestamped one of the first build does not.
    if ! start_timestamp_server; then
        fail "the local timestamp server" "$(tail -3 "$work/tsa.log")"
        return 1
    fi
    log="$work/token-timestamped.log"
    sign_build "$log" -DPLUGSTALL_SIGN_PKCS11_MODULE="$softhsm" -DPLUGSTALL_SIGN_KEY="$tokenKey" \
        -DPLUGSTALL_SIGN_CERTS="$token/chain.pem" -DPLUGSTALL_SIGN_PIN_FILE="$token/pin.txt" \
        -DPLUGSTALL_SIGN_TIMESTAMP_URL="http://127.0.0.1:$(cat "$work/tsa.port")/"
    status=$?
    local later=$(( $(date +%s) + 60 * 86400 ))
    check "with the local timestamp server the build signs with a timestamp and does not warn" \
        "status $status: $(grep -m 3 'Code signing\|rror' "$log" | tr '\n' '|')" \
        bash -c "[ $status -eq 0 ] && [ -s \"\$2.count\" ] && ! grep -q 'warning: the signature has no timestamp' \"\$1\"" - "$log" "$work/tsa.port"
    check "the timestamped signature verifies, and still does 60 days later, when its certificate has expired" \
        "$(osslsigncode verify -CAfile "$certs/ca.pem" -TSA-CAfile "$certs/ca.pem" -time $later -in "$second/Plugstall.exe" 2>&1 | grep -i 'error\|failed' | head -n 2 | tr '\n' ' ')" \
        bash -c "osslsigncode verify -CAfile \"\$1\" -TSA-CAfile \"\$1\" -in \"\$2\" > /dev/null 2>&1 \
                 && osslsigncode verify -CAfile \"\$1\" -TSA-CAfile \"\$1\" -time $later -in \"\$2\" > /dev/null 2>&1" - "$certs/ca.pem" "$second/Plugstall.exe"
    check "the signature without a timestamp does not verify 60 days later" "" \
        bash -c "! osslsigncode verify -CAfile \"\$1\" -time $later -in \"\$2\" > /dev/null 2>&1" - "$certs/ca.pem" "$work/token-signed.exe"
    kill "$tsaPid" 2> /dev/null
    wait "$tsaPid" 2> /dev/null
    tsaPid=""
}

# The signing command: a stand-in for a signing service's client, which takes an access token on its command
# line and signs the file named last in place.
command_tests() {
    local tool="$work/sign-service.sh" secret='tok-3c1e0a9b-secret' log status
    cat > "$tool" << 'TOOL'
#!/usr/bin/env bash
# sign-service.sh <how> --access-token <token> <file>
how="$1" token="$3" file="$4"
[ "$token" = "$SERVICE_TOKEN" ] || { echo "unknown access token $token"; exit 4; }
case "$how" in
    fail) echo "the service refused access token $token: quota exceeded"; exit 3 ;;
    nothing) echo "signed $file"; exit 0 ;;
    tamper) printf 'Z' | dd of="$file" bs=1 seek=4200 conv=notrunc 2> /dev/null ;;
esac
osslsigncode sign -pkcs12 "$CERTS/maker.p12" -readpass "$CERTS/password.txt" -h sha256 -in "$file" -out "$file.signed" > /dev/null \
    && mv "$file.signed" "$file"
TOOL
    export SERVICE_TOKEN="$secret" CERTS="$certs"

    log="$work/command-signed.log"
    PLUGSTALL_SIGN_COMMAND="bash $tool sign --access-token $secret" sign_build "$log" -DPLUGSTALL_SIGN_CAFILE="$certs/ca.pem"
    status=$?
    check "the build signs Plugstall.exe with a signing command, and checks the result and its chain itself" \
        "status $status: $(grep -m 3 'Code signing\|rror' "$log" | tr '\n' '|')" \
        bash -c "[ $status -eq 0 ] && grep -q '^Plugstall.exe: .*signed; symbols in Plugstall.exe.debug' \"\$1\" \
                 && grep -q '^Code signing of Plugstall.exe: signed by \"CN = Test Maker\"; the signature matches the program, and its chain' \"\$1\" \
                 && osslsigncode verify -CAfile \"\$2\" -in \"\$3\" > /dev/null 2>&1" - "$log" "$certs/ca.pem" "$second/Plugstall.exe"

    local label expected how cafile
    while IFS='|' read -r label expected how cafile; do
        PLUGSTALL_SIGN_COMMAND="bash $tool $how --access-token $secret" signing_refused "$label" "$expected" \
            -DPLUGSTALL_SIGN_CAFILE="$cafile"
    done << ROWS
a signature that does not chain to the CA file|its signature's certificate "CN = Test Maker" does not chain to $work/token/other-ca.pem (...)|sign|$work/token/other-ca.pem
a command that exits 0 without signing|the result carries no signature (the signing command ended with exit code 0 but did not sign Plugstall.exe)|nothing
a command that changes a byte of the program and then signs it|the signed program is not the one that was built: without its signature its bytes differ from the build's (beyond the header's checksum and the padding)|tamper
a command that fails|the signing command failed (exit code 3): the service refused access token ***: quota exceeded|fail
ROWS

    log="$work/command-variable.log"
    cmake -S "$copy" -B "$second" "-DPLUGSTALL_SIGN_COMMAND=bash $tool sign --access-token $secret" > "$log" 2>&1
    status=$?
    check "a signing command given as a CMake variable is refused and not kept" "$(tail -3 "$log")" \
        bash -c "[ $status -ne 0 ] && grep -q 'PLUGSTALL_SIGN_COMMAND is not taken as a CMake variable' \"\$1\" && ! grep -qaF -- \"\$2\" \"\$3/CMakeCache.txt\"" \
        - "$log" "$secret" "$second"
    local leaks
    leaks="$(grep -rlaF -- "$secret" "$work"/*.log "$second" 2> /dev/null | tr '\n' ' ')"
    check "the signing command's secret appears in no output (verbose build included) and no file of the build" "found in: $leaks" test -z "$leaks"
    unset SERVICE_TOKEN CERTS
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
    check "its signature step names the signer, and says the chain was not checked and that there is no timestamp" \
        "$(grep -m 2 'signature' <<< "$output" | tr '\n' '|')" \
        bash -c 'grep -q "^PASS  the signature: signed by \"CN = Test Maker\"; the signature matches the program; its chain was not checked" <<< "$1" \
                 && grep -q "^WARN  the signature has no timestamp" <<< "$1"' - "$output"

    if damage_entry "$1" "VST3 64bit/Brivance.vst3" "$work/PlugstallDamaged.exe"; then
        smoke_fails "a copy with one byte of its payload inverted" "$work/PlugstallDamaged.exe" "the payload is whole"
    else
        fail "a damaged copy of the signed Plugstall.exe" "no stored entry \"VST3 64bit/Brivance.vst3\" found in it"
    fi
    # One byte of the program itself changed (inside its code, ahead of the payload): the signature no longer
    # matches it.
    cp "$1" "$work/PlugstallTampered.exe"
    printf '\x5a' | dd of="$work/PlugstallTampered.exe" bs=1 seek=4200 conv=notrunc 2> /dev/null
    smoke_fails "a copy with one byte of its program changed" "$work/PlugstallTampered.exe" "the signature"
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
        if signing_tests; then
            token_tests
            command_tests
            wine_install "$work/signed/Plugstall.exe" && smoke_tests "$work/signed/Plugstall.exe"
        fi
    else
        fail "the second clean build" "$(grep -m 5 -i 'error' "$work/second.log" | tr '\n' '|')"
    fi
fi

echo "      (release tests took $((SECONDS - startTime)) s)"
echo "Release: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

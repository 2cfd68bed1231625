#!/usr/bin/env bash
# Signs a Windows installer with Authenticode (SHA-256) through osslsigncode:
#
#   tools/SignInstaller.sh --pkcs12 <certificate and key.p12> [--password-file <file>]
#                          [--timestamp-url <url>] <unsigned.exe> <signed.exe>
#
# The password opens the PKCS#12 file; it comes from --password-file or, without one, from the environment
# variable PLUGSTALL_SIGN_PASSWORD. It never appears on a command line: the tools below read it from a file
# or from the environment. Before signing, the certificate is checked: it must carry a private key that
# belongs to it, be meant for code signing and be valid now. Any problem is one line on stderr, exit code 1,
# and <signed.exe> does not exist afterwards, so an unsigned program never stands where a signed one was asked.
set -uo pipefail

pkcs12=""
passwordFile=""
timestampUrl=""

while [ $# -gt 2 ]; do
    case "$1" in
        --pkcs12) pkcs12="$2"; shift 2 ;;
        --password-file) passwordFile="$2"; shift 2 ;;
        --timestamp-url) timestampUrl="$2"; shift 2 ;;
        *) break ;;
    esac
done

if [ $# -ne 2 ] || [ -z "$pkcs12" ]; then
    echo "usage: $0 --pkcs12 <file.p12> [--password-file <file>] [--timestamp-url <url>] <unsigned.exe> <signed.exe>" >&2
    exit 2
fi

input="$1"
output="$2"
rm -f "$output"

work=""
cleanup() { [ -z "$work" ] || rm -rf "$work"; }
trap cleanup EXIT

stop() {
    rm -f "$output"
    echo "Code signing of $(basename "$input") stopped: $1" >&2
    exit 1
}

command -v osslsigncode > /dev/null || stop "osslsigncode is not installed (apt-get install osslsigncode)"
command -v openssl > /dev/null || stop "openssl is not installed (apt-get install openssl)"
[ -f "$input" ] || stop "$input does not exist"
[ -f "$pkcs12" ] || stop "the PKCS#12 file $pkcs12 does not exist"
[ -r "$pkcs12" ] || stop "the PKCS#12 file $pkcs12 cannot be read"

# Private to this process, and removed at the end: the password file for osslsigncode when the password
# comes from the environment, and the certificate taken out of the PKCS#12 file for the checks.
work="$(umask 077 && mktemp -d "${TMPDIR:-/tmp}/plugstall-sign.XXXXXX")" || stop "no temporary folder"

if [ -n "$passwordFile" ]; then
    [ -f "$passwordFile" ] || stop "the password file $passwordFile does not exist"
    [ -r "$passwordFile" ] || stop "the password file $passwordFile cannot be read"
    passIn="file:$passwordFile"
elif [ -n "${PLUGSTALL_SIGN_PASSWORD+set}" ]; then
    passIn="env:PLUGSTALL_SIGN_PASSWORD"
    passwordFile="$work/password"
    # printf is a shell builtin: the password goes into the file without passing through any command line.
    (umask 077 && printf '%s\n' "$PLUGSTALL_SIGN_PASSWORD" > "$passwordFile") || stop "cannot write $passwordFile"
else
    stop "no password for $pkcs12: give a password file (PLUGSTALL_SIGN_PASSWORD_FILE) or set the environment variable PLUGSTALL_SIGN_PASSWORD"
fi

# openssl names a wrong password and a damaged file alike ("mac verify failure"); both mean the file
# cannot be opened with this password.
if ! openssl pkcs12 -in "$pkcs12" -passin "$passIn" -noout 2> "$work/open.err"; then
    if grep -qi 'mac verify\|invalid password' "$work/open.err"; then
        stop "the password does not open the PKCS#12 file $pkcs12 (wrong password, or not a PKCS#12 file)"
    fi
    stop "$pkcs12 is not a readable PKCS#12 file ($(grep -m 1 -o 'error:.*' "$work/open.err" || echo 'openssl cannot read it'))"
fi

# The private key only passes through a pipe, unencrypted for a moment, to learn its public half.
keyPublic="$(openssl pkcs12 -in "$pkcs12" -passin "$passIn" -nocerts -nodes 2> /dev/null | openssl pkey -pubout 2> /dev/null)"
[ -n "$keyPublic" ] || stop "$pkcs12 holds no private key: export the certificate together with its key"

# The signing certificate is the one that belongs to the key; the others are its chain.
openssl pkcs12 -in "$pkcs12" -passin "$passIn" -nokeys -out "$work/certificates.pem" 2> /dev/null
awk -v dir="$work" '/BEGIN CERTIFICATE/ { inside = 1; n++ } inside { print > (dir "/certificate-" n ".pem") } /END CERTIFICATE/ { inside = 0 }' \
    "$work/certificates.pem" 2> /dev/null
certificate=""
for candidate in "$work"/certificate-*.pem; do
    [ -f "$candidate" ] || continue
    if [ "$(openssl x509 -in "$candidate" -noout -pubkey 2> /dev/null)" = "$keyPublic" ]; then
        certificate="$candidate"
        break
    fi
done
[ -n "$certificate" ] || stop "$pkcs12 holds no certificate for its private key"

subject="$(openssl x509 -in "$certificate" -noout -subject -nameopt oneline 2> /dev/null | sed 's/^subject= *//')"
extensions="$(openssl x509 -in "$certificate" -noout -ext extendedKeyUsage,keyUsage 2> /dev/null)"

if ! grep -q 'Code Signing' <<< "$extensions"; then
    stop "the certificate \"$subject\" in $pkcs12 is not for code signing (its extended key usage lacks Code Signing)"
fi

if grep -q 'Key Usage' <<< "$(grep -v 'Extended Key Usage' <<< "$extensions")" && ! grep -q 'Digital Signature' <<< "$extensions"; then
    stop "the certificate \"$subject\" in $pkcs12 is not for code signing (its key usage lacks Digital Signature)"
fi

notAfter="$(openssl x509 -in "$certificate" -noout -enddate 2> /dev/null | sed 's/^notAfter=//')"
notBefore="$(openssl x509 -in "$certificate" -noout -startdate 2> /dev/null | sed 's/^notBefore=//')"

if ! openssl x509 -in "$certificate" -noout -checkend 0 > /dev/null 2>&1; then
    stop "the certificate \"$subject\" in $pkcs12 expired on $notAfter"
fi

if [ "$(date -u -d "$notBefore" +%s 2> /dev/null || echo 0)" -gt "$(date -u +%s)" ]; then
    stop "the certificate \"$subject\" in $pkcs12 is not valid before $notBefore"
fi

timestamp=()
[ -z "$timestampUrl" ] || timestamp=(-ts "$timestampUrl")

if ! osslsigncode sign -pkcs12 "$pkcs12" -readpass "$passwordFile" -h sha256 -n "Plugstall" \
        ${timestamp[@]+"${timestamp[@]}"} -in "$input" -out "$work/signed.exe" > "$work/sign.log" 2>&1; then
    if [ -n "$timestampUrl" ] && grep -qi 'timestamp' "$work/sign.log"; then
        # osslsigncode's own words for it differ between versions ("HTTP failure: ...", "CURL failure: ...").
        detail="$(grep -m 1 -i 'failure\|failed to' "$work/sign.log" || grep -m 1 -v '^\s*$' "$work/sign.log")"
        stop "the timestamp server $timestampUrl did not answer (${detail:-no answer})"
    fi
    stop "osslsigncode failed: $(grep -v '^Failed$' "$work/sign.log" | head -n 1)"
fi

mv "$work/signed.exe" "$output" || stop "cannot write $output"

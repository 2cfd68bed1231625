#!/usr/bin/env bash
# Signs a Windows installer with Authenticode (SHA-256), in one of three ways:
#
#   tools/SignInstaller.sh --pkcs12 <certificate and key.p12> [--password-file <file>] [options] <unsigned.exe> <signed.exe>
#   tools/SignInstaller.sh --pkcs11-module <module.so> --key 'pkcs11:token=...;object=...' [--certs <chain.pem>]
#                          [--pin-file <file>] [options] <unsigned.exe> <signed.exe>
#   tools/SignInstaller.sh --command '<signing command>' [options] <unsigned.exe> <signed.exe>
#   options: [--timestamp-url <url>] (not with --command, which timestamps as it likes) [--cafile <roots.pem>]
#
# A PKCS#12 file is for private CAs and tests. A PKCS#11 module reaches a key kept in a token, an HSM or a cloud
# KMS, through osslsigncode and Debian's PKCS#11 engine (libengine-pkcs11-openssl). A command is a signing
# service's client, a vendor's tool or signtool: it is run with the path of a copy of the program as its last
# argument and must sign that file in place; --command-from-environment takes it from the environment
# variable PLUGSTALL_SIGN_COMMAND instead, so that its secrets stay off every command line and out of CMake.
#
# Secrets never appear on a command line or in the output: the PKCS#12 password comes from --password-file or
# the environment variable PLUGSTALL_SIGN_PASSWORD, the token's PIN from --pin-file or PLUGSTALL_SIGN_PIN,
# and the tools below read them from private files.
#
# Before signing, the certificate must be meant for code signing and valid now; the key must belong to it (a
# token signs a test digest once, which also tries the PIN: a wrong PIN is never tried a second time). After
# signing, however it was done, the result is checked here: removing the signature gives back exactly the
# unsigned program (the header's checksum and the padding aside), the signature matches those bytes, its
# certificate is for code signing, and it chains to --cafile when one is given (else one line says the chain
# was not checked). A signature without a timestamp gets a warning. Any problem is one line on stderr, exit
# code 1, and <signed.exe> does not exist afterwards, so an unsigned program never stands where a signed one
# was asked for.
#
#   tools/SignInstaller.sh --check [--cafile <roots.pem>] <signed.exe>
# checks a signature alone (scripts/smoke-test.sh): prints who signed, whether the signature matches the
# program and whether its chain was checked; exit code 0 when it is intact, 3 when the program is unsigned.
set -uo pipefail

way=""
pkcs12=""
passwordFile=""
module=""
key=""
certs=""
pinFile=""
command=""
timestampUrl=""
cafile=""
check=0

while [ $# -gt 1 ]; do
    case "$1" in
        --pkcs12) way=pkcs12; pkcs12="$2"; shift 2 ;;
        --password-file) passwordFile="$2"; shift 2 ;;
        --pkcs11-module) way=pkcs11; module="$2"; shift 2 ;;
        --key) key="$2"; shift 2 ;;
        --certs) certs="$2"; shift 2 ;;
        --pin-file) pinFile="$2"; shift 2 ;;
        --command) way=command; command="$2"; shift 2 ;;
        --command-from-environment) way=command; command="${PLUGSTALL_SIGN_COMMAND:-}"; shift ;;
        --timestamp-url) timestampUrl="$2"; shift 2 ;;
        --cafile) cafile="$2"; shift 2 ;;
        --check) check=1; shift ;;
        *) break ;;
    esac
done

usage() {
    sed -n '3,8p;29p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

if [ $check = 1 ]; then
    [ $# -eq 1 ] || usage
else
    [ $# -eq 2 ] && [ -n "$way" ] || usage
fi

input="$1"
output="${2:-}"
name="$(basename "$input")"
[ -z "$output" ] || rm -f "$output"

work=""
cleanup() { [ -z "$work" ] || rm -rf "$work"; }
trap cleanup EXIT

stop() {
    [ -z "$output" ] || rm -f "$output"
    if [ $check = 1 ]; then
        echo "The signature of $name is not intact: $1" >&2
    else
        echo "Code signing of $name stopped: $1" >&2
    fi
    exit 1
}

command -v osslsigncode > /dev/null || stop "osslsigncode is not installed (apt-get install osslsigncode)"
command -v openssl > /dev/null || stop "openssl is not installed (apt-get install openssl)"
[ -f "$input" ] || stop "$input does not exist"

# Private to this process, and removed at the end: the password or PIN file when it comes from the
# environment, the certificates and the signature taken apart for the checks, the signed copy.
work="$(umask 077 && mktemp -d "${TMPDIR:-/tmp}/plugstall-sign.XXXXXX")" || stop "no temporary folder"

u16() { od -An -tu2 -j "$2" -N 2 "$1" 2> /dev/null | tr -d ' \n'; }
u32() { od -An -tu4 -j "$2" -N 4 "$1" 2> /dev/null | tr -d ' \n'; }

subject_of() { openssl x509 -in "$1" -noout -subject -nameopt oneline 2> /dev/null | sed 's/^subject= *//'; }

# check_certificate <certificate.pem> <where, for the message>: one line for the first thing that is wrong.
check_certificate() {
    local certificate="$1" where="$2" subject extensions notAfter notBefore
    subject="$(subject_of "$certificate")"
    extensions="$(openssl x509 -in "$certificate" -noout -ext extendedKeyUsage,keyUsage 2> /dev/null)"

    if ! grep -q 'Code Signing' <<< "$extensions"; then
        stop "the certificate \"$subject\" in $where is not for code signing (its extended key usage lacks Code Signing)"
    fi

    if grep -q 'Key Usage' <<< "$(grep -v 'Extended Key Usage' <<< "$extensions")" && ! grep -q 'Digital Signature' <<< "$extensions"; then
        stop "the certificate \"$subject\" in $where is not for code signing (its key usage lacks Digital Signature)"
    fi

    notAfter="$(openssl x509 -in "$certificate" -noout -enddate 2> /dev/null | sed 's/^notAfter=//')"
    notBefore="$(openssl x509 -in "$certificate" -noout -startdate 2> /dev/null | sed 's/^notBefore=//')"

    if ! openssl x509 -in "$certificate" -noout -checkend 0 > /dev/null 2>&1; then
        stop "the certificate \"$subject\" in $where expired on $notAfter"
    fi

    if [ "$(date -u -d "$notBefore" +%s 2> /dev/null || echo 0)" -gt "$(date -u +%s)" ]; then
        stop "the certificate \"$subject\" in $where is not valid before $notBefore"
    fi
}

# split_certificates <file.pem> <prefix>: one file per certificate, <prefix>-1.pem first.
split_certificates() {
    awk -v prefix="$2" '/BEGIN CERTIFICATE/ { inside = 1; n++ } inside { print > (prefix "-" n ".pem") } /END CERTIFICATE/ { inside = 0 }' "$1" 2> /dev/null
}

# private_secret <variable> <file>: the variable's value into a file of this process alone. printf is a shell
# builtin: the secret reaches the file without passing through any command line.
private_secret() {
    (umask 077 && printf '%s\n' "${!1}" > "$2") || stop "cannot write $2"
}

# The Authenticode digest of a PE file: every byte but the header's checksum, the certificate table's entry
# and the table itself.
pe_digest() { # <exe> <openssl digest name>
    local exe="$1" peAt magic checksumAt securityAt certificatesAt size
    size=$(stat -c %s "$exe")
    peAt=$(u32 "$exe" 60)
    magic=$(u16 "$exe" $((peAt + 24)))
    checksumAt=$((peAt + 24 + 64))
    case "$magic" in
        267) securityAt=$((peAt + 24 + 96 + 4 * 8)) ;;  # PE32
        523) securityAt=$((peAt + 24 + 112 + 4 * 8)) ;; # PE32+
        *) return 1 ;;
    esac
    certificatesAt=$(u32 "$exe" $securityAt)
    [ "${certificatesAt:-0}" -gt 0 ] && [ "$certificatesAt" -le "$size" ] || certificatesAt=$size
    {
        head -c $checksumAt "$exe"
        tail -c +$((checksumAt + 5)) "$exe" | head -c $((securityAt - checksumAt - 4))
        tail -c +$((securityAt + 9)) "$exe" | head -c $((certificatesAt - securityAt - 8))
    } | openssl dgst "-$2" -r 2> /dev/null | cut -d ' ' -f 1
}

# same_but_checksum <unsigned exe with padding> <exe>: the same bytes but for the header's checksum and up to 7
# zero bytes that pad the file to a multiple of 8 for the signature.
same_but_checksum() {
    local size checksumAt
    size=$(stat -c %s "$2")
    checksumAt=$(( $(u32 "$2" 60) + 88 ))
    [ $(($(stat -c %s "$1") - size)) -ge 0 ] && [ $(($(stat -c %s "$1") - size)) -lt 8 ] \
        && cmp -s -n $checksumAt "$1" "$2" && cmp -s -i $((checksumAt + 4)) -n $((size - checksumAt - 4)) "$1" "$2" \
        && [ -z "$(tail -c +$((size + 1)) "$1" | tr -d '\0')" ]
}

signer=""
notAfter=""
timestamped=0

# verify_signature <signed exe> [<unsigned exe>]: sets signer and notAfter, prints nothing; one line for the
# first thing that is wrong. 3 when there is no signature at all.
verify_signature() {
    local signed="$1" unsigned="${2:-}" dir="$work/check" line offset header length algorithm stored computed chain
    rm -rf "$dir" && mkdir -p "$dir"

    # As PEM: without -pem, 2.5 writes the certificate table's entry (its 8-byte header, then the DER), 2.9 the DER.
    if ! osslsigncode extract-signature -pem -in "$signed" -out "$dir/signature.pem" > "$dir/extract.log" 2>&1 \
       || [ ! -s "$dir/signature.pem" ]; then
        return 3
    fi

    # The bytes under the signature are the program that was built, not something else signed instead.
    if [ -n "$unsigned" ]; then
        osslsigncode remove-signature -in "$signed" -out "$dir/unsigned.exe" > "$dir/remove.log" 2>&1
        same_but_checksum "$dir/unsigned.exe" "$unsigned" \
            || stop "the signed program is not the one that was built: without its signature its bytes differ from the build's (beyond the header's checksum and the padding)"
    fi

    openssl pkcs7 -inform PEM -in "$dir/signature.pem" -outform DER -out "$dir/signature.p7" 2> /dev/null \
        || stop "its signature is not a readable PKCS#7 structure"

    # Authenticode signs the program's digest inside SpcIndirectDataContent, whose contents (without the
    # sequence's own tag) are what the signer's digest covers.
    openssl asn1parse -inform DER -in "$dir/signature.p7" > "$dir/asn1.txt" 2> /dev/null
    line="$(awk '/OBJECT *:1.3.6.1.4.1.311.2.1.4$/ { getline; getline; print; exit }' "$dir/asn1.txt")"
    read -r offset header length <<< "$(sed -n 's/^ *\([0-9]*\):.*hl= *\([0-9]*\) *l= *\([0-9]*\).*/\1 \2 \3/p' <<< "$line")"
    [ -n "${length:-}" ] || stop "its signature holds no Authenticode digest of the program"
    tail -c +$((offset + header + 1)) "$dir/signature.p7" | head -c "$length" > "$dir/content.bin"
    read -r algorithm stored <<< "$(awk '/OBJECT *:1.3.6.1.4.1.311.2.1.4$/ { on = 1 } on && /OBJECT/ { algorithm = $NF }
                                         on && /OCTET STRING/ { sub(/^:/, "", algorithm); sub(/.*:/, ""); print algorithm, $0; exit }' "$dir/asn1.txt")"
    computed="$(pe_digest "$signed" "${algorithm:-none}")"
    if [ -z "$computed" ] || [ "${computed^^}" != "${stored^^}" ]; then
        stop "its signature does not match the program's bytes (the signed digest differs from the program's ${algorithm:-} digest)"
    fi

    if ! openssl smime -verify -noverify -binary -inform DER -in "$dir/signature.p7" -content "$dir/content.bin" \
            -signer "$dir/signer.pem" -out /dev/null > "$dir/smime.log" 2>&1; then
        stop "its signature does not verify with its own certificate ($(grep -m 1 -o 'error:[^:]*:[^:]*:[^:]*:[^:]*' "$dir/smime.log" || echo 'openssl refuses it'))"
    fi
    signer="$(subject_of "$dir/signer.pem")"
    notAfter="$(openssl x509 -in "$dir/signer.pem" -noout -enddate 2> /dev/null | sed 's/^notAfter=//')"

    if ! openssl x509 -in "$dir/signer.pem" -noout -ext extendedKeyUsage 2> /dev/null | grep -q 'Code Signing'; then
        stop "its signature's certificate \"$signer\" is not for code signing (its extended key usage lacks Code Signing)"
    fi

    if [ -n "$cafile" ]; then
        openssl pkcs7 -inform DER -in "$dir/signature.p7" -print_certs -out "$dir/embedded.pem" 2> /dev/null
        if ! chain="$(openssl verify -CAfile "$cafile" -untrusted "$dir/embedded.pem" "$dir/signer.pem" 2>&1)"; then
            stop "its signature's certificate \"$signer\" does not chain to $cafile ($(grep -m 1 -o 'error [0-9]* at [0-9]* depth lookup: .*' <<< "$chain" | sed 's/^error [0-9]* at [0-9]* depth lookup: //' || echo 'openssl verify refuses it'))"
        fi
    fi

    grep -q ':1.3.6.1.4.1.311.3.3.1$\|:countersignature$' "$dir/asn1.txt" && timestamped=1 || timestamped=0
    return 0
}

# report <signed exe>: what a verified signature is, in lines a maker reads at the end of a build.
report() {
    local what="Code signing of $name"
    [ $check = 0 ] || what="The signature of $name"
    if [ -n "$cafile" ]; then
        echo "$what: signed by \"$signer\"; the signature matches the program, and its chain to $cafile is checked"
    else
        echo "$what: signed by \"$signer\"; the signature matches the program; its chain was not checked (no CA file given: Debian's certificate store holds no code-signing roots)"
    fi
    if [ "$timestamped" = 0 ]; then
        echo "$what: warning: the signature has no timestamp, so it stops verifying when the certificate expires on $notAfter" >&2
    fi
}

[ -z "$cafile" ] || [ -f "$cafile" ] || stop "the CA file $cafile does not exist"

if [ $check = 1 ]; then
    verify_signature "$input"
    status=$?
    [ $status -ne 3 ] || { echo "$name carries no signature"; exit 3; }
    report
    exit 0
fi

timestamp=()
if [ -n "$timestampUrl" ]; then
    [ "$way" != command ] || stop "--timestamp-url does not go with a signing command: give the command its own timestamp option"
    timestamp=(-ts "$timestampUrl")
fi

# sign_with_osslsigncode <what identifies the key, for messages> <osslsigncode options...>
sign_with_osslsigncode() {
    local what="$1" detail
    shift
    if ! osslsigncode sign "$@" -h sha256 -n "Plugstall" ${timestamp[@]+"${timestamp[@]}"} \
            -in "$input" -out "$work/signed.exe" < /dev/null > "$work/sign.log" 2>&1; then
        if [ -n "$timestampUrl" ] && grep -qi 'timestamp\|curl\|http' "$work/sign.log"; then
            # osslsigncode's own words for it differ between versions ("HTTP failure: ...", "CURL failure: ...").
            detail="$(grep -m 1 -i 'failure\|failed to' "$work/sign.log" || grep -m 1 -v '^\s*$' "$work/sign.log")"
            stop "the timestamp server $timestampUrl did not answer (${detail:-no answer})"
        fi
        stop "osslsigncode failed with $what: $(grep -v '^Failed$\|^Engine ".*" set\.$' "$work/sign.log" | head -n 1)"
    fi
}

case "$way" in
pkcs12)
    [ -f "$pkcs12" ] || stop "the PKCS#12 file $pkcs12 does not exist"
    [ -r "$pkcs12" ] || stop "the PKCS#12 file $pkcs12 cannot be read"

    if [ -n "$passwordFile" ]; then
        [ -f "$passwordFile" ] || stop "the password file $passwordFile does not exist"
        [ -r "$passwordFile" ] || stop "the password file $passwordFile cannot be read"
        passIn="file:$passwordFile"
    elif [ -n "${PLUGSTALL_SIGN_PASSWORD+set}" ]; then
        passIn="env:PLUGSTALL_SIGN_PASSWORD"
        passwordFile="$work/password"
        private_secret PLUGSTALL_SIGN_PASSWORD "$passwordFile"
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
    split_certificates "$work/certificates.pem" "$work/certificate"
    certificate=""
    for candidate in "$work"/certificate-*.pem; do
        [ -f "$candidate" ] || continue
        if [ "$(openssl x509 -in "$candidate" -noout -pubkey 2> /dev/null)" = "$keyPublic" ]; then
            certificate="$candidate"
            break
        fi
    done
    [ -n "$certificate" ] || stop "$pkcs12 holds no certificate for its private key"
    check_certificate "$certificate" "$pkcs12"

    sign_with_osslsigncode "$pkcs12" -pkcs12 "$pkcs12" -readpass "$passwordFile"
    ;;

pkcs11)
    [ -f "$module" ] || stop "the PKCS#11 module $module does not exist"
    [ -n "$key" ] || stop "no key: give a PKCS#11 URI of the key (PLUGSTALL_SIGN_KEY, pkcs11:token=...;object=...)"
    # A PIN inside the URI would stand on osslsigncode's command line and in the build's files.
    if grep -qi '[;?]pin-\(value\|source\)=' <<< "$key"; then
        stop "the key's PKCS#11 URI carries a PIN: take it out of the URI and give it in a PIN file (PLUGSTALL_SIGN_PIN_FILE) or the environment variable PLUGSTALL_SIGN_PIN"
    fi
    [[ "$key" == pkcs11:* ]] || stop "the key $key is not a PKCS#11 URI (pkcs11:token=...;object=...)"

    if [ -n "$pinFile" ]; then
        [ -f "$pinFile" ] || stop "the PIN file $pinFile does not exist"
        [ -r "$pinFile" ] || stop "the PIN file $pinFile cannot be read"
    elif [ -n "${PLUGSTALL_SIGN_PIN+set}" ]; then
        pinFile="$work/pin"
        private_secret PLUGSTALL_SIGN_PIN "$pinFile"
    else
        stop "no PIN for the token: give a PIN file (PLUGSTALL_SIGN_PIN_FILE) or set the environment variable PLUGSTALL_SIGN_PIN"
    fi

    # The certificate comes first in the file, its chain after it; where the token holds it, pkcs11-tool
    # reads it from there (a certificate is public: no login).
    if [ -n "$certs" ]; then
        [ -f "$certs" ] || stop "the certificate file $certs does not exist"
        cp "$certs" "$work/chain.pem"
        certsFrom="$certs"
    else
        command -v pkcs11-tool > /dev/null \
            || stop "no certificate file (PLUGSTALL_SIGN_CERTS), and no pkcs11-tool to read it from the token (apt-get install opensc)"
        object="$(sed -n 's/.*[:;]object=\([^;?]*\).*/\1/p' <<< "$key")"
        token="$(sed -n 's/.*[:;]token=\([^;?]*\).*/\1/p' <<< "$key")"
        pkcs11-tool --module "$module" ${token:+--token-label "$(printf '%b' "${token//%/\\x}")"} --read-object --type cert \
            ${object:+--label "$(printf '%b' "${object//%/\\x}")"} --output-file "$work/token-cert.der" < /dev/null > "$work/read-cert.log" 2>&1
        openssl x509 -inform DER -in "$work/token-cert.der" -out "$work/chain.pem" 2> /dev/null \
            || stop "no certificate file (PLUGSTALL_SIGN_CERTS), and the token holds no certificate for $key"
        certsFrom="the token"
    fi
    split_certificates "$work/chain.pem" "$work/certificate"
    [ -f "$work/certificate-1.pem" ] || stop "$certs holds no PEM certificate"
    check_certificate "$work/certificate-1.pem" "$certsFrom"

    # The one login before signing: the token signs a random digest, and the certificate must verify it. It
    # tries the PIN too, once; a wrong one stops here, so it never reaches the token a second time.
    {
        echo "openssl_conf = init"
        echo "[init]"
        echo "engines = engines"
        echo "[engines]"
        echo "pkcs11 = pkcs11"
        echo "[pkcs11]"
        echo "engine_id = pkcs11"
        echo "MODULE_PATH = $module"
        echo "init = 0"
    } > "$work/openssl.cnf"
    head -c 32 /dev/urandom > "$work/digest.bin"
    # After a failed login, openssl 3.0 with the engine may crash on its way out: the subshell keeps the shell's
    # report of that out of the one line.
    (OPENSSL_CONF="$work/openssl.cnf" openssl pkeyutl -engine pkcs11 -keyform engine -inkey "$key" -passin "file:$pinFile" \
        -sign -pkeyopt digest:sha256 -in "$work/digest.bin" -out "$work/digest.sig" < /dev/null > "$work/token.log" 2>&1
     exit 0) 2> /dev/null
    if [ ! -s "$work/digest.sig" ]; then
        if grep -q 'PIN incorrect\|CKR_PIN_INCORRECT' "$work/token.log"; then
            stop "the token refused the PIN for $key; it was tried once and is not tried again (tokens lock after a few wrong tries)"
        elif grep -q 'PIN locked\|CKR_PIN_LOCKED' "$work/token.log"; then
            stop "the token's PIN is locked: unlock it with the token's own tool"
        elif grep -q 'No matching initialized token' "$work/token.log"; then
            stop "the module $module offers no token that $key names"
        elif grep -q 'private key was not found\|Could not read private key' "$work/token.log"; then
            stop "the token holds no private key that $key names"
        fi
        stop "the token did not sign a test digest with $key ($(grep -m 1 -v '^Engine ".*" set\.$' "$work/token.log" || echo 'no answer'))"
    fi
    openssl x509 -in "$work/certificate-1.pem" -noout -pubkey > "$work/public.pem" 2> /dev/null
    if ! openssl pkeyutl -verify -pubin -inkey "$work/public.pem" -pkeyopt digest:sha256 -in "$work/digest.bin" \
            -sigfile "$work/digest.sig" > /dev/null 2>&1; then
        stop "the certificate \"$(subject_of "$work/certificate-1.pem")\" in $certsFrom is not for the key $key (it does not verify the key's test signature)"
    fi

    # osslsigncode finds the engine itself: naming it with -pkcs11engine fails in 2.5 ("bad engine id").
    sign_with_osslsigncode "$key" -pkcs11module "$module" -key "$key" -certs "$work/chain.pem" -readpass "$pinFile"
    ;;

command)
    [ -n "$command" ] || stop "no signing command: set the environment variable PLUGSTALL_SIGN_COMMAND when building"
    # The command signs a copy of the same name, in place; the program built stays as it was, for comparing.
    mkdir -p "$work/command"
    cp "$input" "$work/command/$name" || stop "cannot copy $input"
    # Its output could hold what the command carries: it goes to a private file, and only its last line
    # is quoted, with every word of the command itself masked.
    (eval "$command" '"$work/command/$name"') < /dev/null > "$work/command.log" 2>&1
    status=$?
    if [ $status -ne 0 ]; then
        last="$(grep -v '^\s*$' "$work/command.log" | tail -n 1)"
        set -f
        for word in $command; do
            [ ${#word} -lt 4 ] || last="${last//"$word"/***}"
        done
        set +f
        stop "the signing command failed (exit code $status)${last:+: ${last:0:200}}"
    fi
    cp "$work/command/$name" "$work/signed.exe" || stop "the signing command left no $name behind"
    ;;
esac

verify_signature "$work/signed.exe" "$input"
[ $? -ne 3 ] || stop "the result carries no signature (the signing command ended with exit code 0 but did not sign $name)"
mv "$work/signed.exe" "$output" || stop "cannot write $output"
report

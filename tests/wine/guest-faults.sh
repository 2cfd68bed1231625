#!/usr/bin/env bash
# Faults of the test guest (tests/wine/guest.sh), each in a cache of its own: the stage must fail with one
# line that names the step, quickly and without hanging, and a damaged cached image must not be used.
#
#   tests/wine/guest-faults.sh [guest folder with vmlinuz and initrd.img]
#
# The boot cases need a guest kernel, such as the cached image's, and the full-disk case a tmpfs mount: without
# them, those cases fail with a line that names what is missing.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
kernelDir="${1:-}"
work="$(mktemp -d /tmp/plugstall-guest-faults.XXXXXX)"
trap 'for m in small stale boot; do mountpoint -q "$work/$m" && umount "$work/$m"; done; rm -rf "$work"' EXIT
mkdir -p "$work/share" "$work/stale" "$work/boot"

# A build checks for the space of a whole image before its first step. The cases that are about a later step
# get a cache that reports that much (a tmpfs takes memory only for what is written, and little is), so a busy
# disk does not end them at the wrong step.
for m in stale boot; do
    mount -t tmpfs -o size=16g tmpfs "$work/$m" 2> /dev/null || true
done
failed=0
# missing <cases> <what>: the cases cannot run here; they fail, and say why.
missing() {
    failed=$((failed + 1))
    echo "FAIL  guest: $1: $2"
}

# expect <label> <line pattern> <env>...: guest.sh fails within 5 minutes, its last line matching.
expect() {
    local label="$1" pattern="$2" output status
    shift 2
    output="$(env "$@" timeout 300 "$here/guest.sh" "$work/share" 2>&1)"
    status=$?
    if [ $status -eq 1 ] && grep -qE "$pattern" <<< "$(tail -n 1 <<< "$output")"; then
        echo "PASS  guest: $label ($(tail -n 1 <<< "$output"))"
    else
        failed=$((failed + 1))
        echo "FAIL  guest: $label: status $status, last lines: $(tail -n 3 <<< "$output" | tr '\n' ' ')"
    fi
}

# cached_image <cache> <mirror> <image>: a cache entry for the recipe with that mirror, with the given kernel
# and a readiness mark; <image> is "random" or "empty".
cached_image() {
    local recipe dir
    recipe="$(PLUGSTALL_GUEST_MIRROR="$2" "$here/guest.sh" --key)"
    dir="$1/plugstall/wine-guest/$recipe"
    rm -rf "$dir"
    mkdir -p "$dir"
    cp "$kernelDir/vmlinuz" "$kernelDir/initrd.img" "$dir/"
    echo "$recipe" > "$dir/ready"
    case "$3" in
        random) head -c 4M /dev/urandom > "$dir/guest.img" ;;
        empty) mkfs.ext4 -q -F "$dir/guest.img" 64M > /dev/null ;;
    esac
}

# No mirror to build from: the cached image of another recipe is not taken, and the build stops at debootstrap.
mkdir -p "$work/stale/plugstall/wine-guest/0123456789abcdef"
expect "unreachable mirror" '^guest: image step "debootstrap" failed' \
       XDG_CACHE_HOME="$work/stale" PLUGSTALL_GUEST_MIRROR=http://127.0.0.1:9/debian

# A full disk stops the build before it starts.
mkdir -p "$work/small"
if mount -t tmpfs -o size=64m tmpfs "$work/small" 2> /dev/null; then
    expect "full disk" '^guest: image step "disk space" failed' XDG_CACHE_HOME="$work/small"
    umount "$work/small"
else
    missing "full disk" "a tmpfs of 64 MB cannot be mounted here (mount -t tmpfs needs root, or CAP_SYS_ADMIN in a container)"
fi

if [ ! -s "$kernelDir/vmlinuz" ] || [ ! -s "$kernelDir/initrd.img" ]; then
    missing "damaged image, guest that does not come up" \
            "no guest kernel: ${kernelDir:-(no folder given)} has no vmlinuz and initrd.img (tests/wine/guest.sh builds them into its image)"
else
    # An image whose file system is damaged is not booted: it is built again (and here that fails at once).
    cached_image "$work/boot" http://127.0.0.1:9/debian random
    expect "damaged image is built again" '^guest: image step "debootstrap" failed' \
           XDG_CACHE_HOME="$work/boot" PLUGSTALL_GUEST_MIRROR=http://127.0.0.1:9/debian

    # A sound file system without the guest's init: the guest never says it is up.
    cached_image "$work/boot" "" empty
    expect "guest that does not come up" '(did not come up within 20 s|stopped before its init started)' \
           XDG_CACHE_HOME="$work/boot" PLUGSTALL_GUEST_UP_SECONDS=20
fi

[ $failed -eq 0 ]

#!/usr/bin/env bash
# Runs the Windows test cases inside an emulated Debian guest (qemu, no KVM), for machines whose kernel runs
# no 32-bit code: the guest's own kernel does, so Wine starts the 32-bit Plugstall.exe there.
#
#   tests/wine/guest.sh <shared folder>
#   tests/wine/guest.sh --key            prints the key of the image's recipe
#
# The shared folder holds cases.sh and the programs; the guest writes results/ (PASS/FAIL lines in
# results.txt, screenshots) and cases.log into it. Exits 0 when the cases ran, whatever their results;
# otherwise prints one line naming the step that failed and exits 1.
#
# The guest image is built here from Debian packages of the machine's own mirror, once, and kept in
# ~/.cache/plugstall/wine-guest/<recipe key>/: a change to this file, guest-init.sh or wine-env.sh makes a
# new one. Its Wine prefixes are made in a first "prepare" boot and kept in the image; each test boot runs
# on a throw-away snapshot of it, so every run starts from the same state. A cached image that fails its
# checks (file system, readiness mark, the guest's own check at boot) is built again, once.
# PLUGSTALL_GUEST_MIRROR names another Debian mirror; PLUGSTALL_GUEST_UP_SECONDS bounds the time a boot may
# take to reach the guest's init (default 600 s).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cacheRoot="${XDG_CACHE_HOME:-$HOME/.cache}/plugstall/wine-guest"

# Every step is bounded; these are generous for two busy cores.
debootstrapSeconds=1800
packagesSeconds=2700
imageSeconds=900
upSeconds="${PLUGSTALL_GUEST_UP_SECONDS:-600}"
prepareSeconds=3600
testSeconds=3600

# Debian 12 whatever the host's release: the same guest, and its Wine 8, on every machine.
suite=bookworm
guestPackages=(
    linux-image-amd64 initramfs-tools kmod udev iproute2
    wine wine64 wine32:i386 libwine:i386 fonts-wine fonts-liberation fonts-dejavu-core
    xvfb xauth xdotool x11-utils imagemagick
)
# The X11 and other libraries that Wine opens at run time, for both halves.
for library in libxrender1 libxrandr2 libxcursor1 libxi6 libxinerama1 libxcomposite1 libxfixes3 libxxf86vm1 \
               libxext6 libgnutls30 libdbus-1-3 libfreetype6 libfontconfig1; do
    guestPackages+=("$library:amd64" "$library:i386")
done

say() { echo "      (guest: $*)"; }
die() { echo "guest: $*" >&2; exit 1; }

# The machine's Debian mirror, from its apt sources (the first that is not the security mirror).
mirror() {
    local uri
    uri="$(cat /etc/apt/sources.list.d/*.sources 2> /dev/null | sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' \
           | grep -v security | head -n 1)"
    [ -n "$uri" ] || uri="$(sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\).*/\2/p' \
                            /etc/apt/sources.list 2> /dev/null | grep -v security | head -n 1)"
    echo "${uri:-http://deb.debian.org/debian}"
}

debianMirror="${PLUGSTALL_GUEST_MIRROR:-$(mirror)}"
key="$({ cat "$here/guest.sh" "$here/guest-init.sh" "$here/wine-env.sh"; echo "$suite $debianMirror"; } \
       | sha256sum | cut -c1-16)"
guestDir="$cacheRoot/$key"
[ "${1:-}" != --key ] || { echo "$key"; exit 0; }
[ -d "${1:-}" ] || { echo "usage: tests/wine/guest.sh <shared folder> | --key" >&2; exit 2; }
share="$(realpath "$1")"

for tool in qemu-system-x86_64 debootstrap mkfs.ext4 e2fsck chroot; do
    command -v "$tool" > /dev/null || die "$tool is missing (scripts/install-deps.sh guest)"
done
[ "$(id -u)" -eq 0 ] || die "building the guest image needs root (debootstrap and chroot)"

#------------------------------------------------------------------------------
# boot <image> <prepare|test> <seconds> [-snapshot]: boots the guest until it powers off, with the shared
# folder, no network, and its console in $guestDir/<mode>.console. Fails with one line if it does not
# come up or does not end in time, and says why in bootFailure.
qemuPid=""
bootFailure=""
stop_guest() {
    [ -n "$qemuPid" ] || return 0
    kill "$qemuPid" 2> /dev/null
    wait "$qemuPid" 2> /dev/null
    qemuPid=""
}

boot() {
    local image="$1" mode="$2" seconds="$3" snapshot="${4:-}" console="$guestDir/$2.console" deadline
    rm -f "$console"
    qemu-system-x86_64 -accel tcg,thread=multi -cpu qemu64 -smp 2 -m 2G \
        -nodefaults -display none -no-reboot -nic none -serial "file:$console" \
        -kernel "$guestDir/vmlinuz" -initrd "$guestDir/initrd.img" \
        -append "root=/dev/vda rw console=ttyS0 quiet loglevel=3 panic=-1 init=/sbin/plugstall-init plugstall.mode=$mode plugstall.key=$key" \
        -drive "file=$image,format=raw,if=virtio,cache=unsafe" $snapshot \
        -virtfs "local,path=$share,mount_tag=plugstall,security_model=none,id=share" \
        > "$guestDir/$mode.qemu.log" 2>&1 &
    qemuPid=$!

    deadline=$((SECONDS + upSeconds))
    until grep -q '^plugstall-guest: up' "$console" 2> /dev/null; do
        if ! kill -0 "$qemuPid" 2> /dev/null; then
            bootFailure="the guest stopped before its init started: $(tail -q -n 2 "$guestDir/$mode.qemu.log" "$console" 2> /dev/null | tr -d '\r' | tr '\n' ' ')"
            qemuPid=""
            return 1
        fi
        if [ $SECONDS -ge $deadline ]; then
            stop_guest
            bootFailure="the guest did not come up within $upSeconds s ($mode boot)"
            return 1
        fi
        sleep 1
    done

    deadline=$((SECONDS + seconds))
    while kill -0 "$qemuPid" 2> /dev/null; do
        if [ $SECONDS -ge $deadline ]; then
            stop_guest
            bootFailure="the $mode boot did not end within $seconds s (last message: $(guest_line "$mode"))"
            return 1
        fi
        sleep 1
    done
    wait "$qemuPid" 2> /dev/null
    qemuPid=""
    return 0
}

guest_line() { # <mode>: the guest's last message on its console
    sed -n 's/\r$//; s/^plugstall-guest: //p' "$guestDir/$1.console" 2> /dev/null | tail -n 1
}

#------------------------------------------------------------------------------
# build_image: debootstrap, packages, file system, prepare boot. Works in a folder of its own that
# replaces the cache entry only when everything is done.
rootfs=""
cleanup_rootfs() {
    [ -n "$rootfs" ] || return 0
    for mounted in dev/pts dev sys proc; do
        mountpoint -q "$rootfs/$mounted" && umount -l "$rootfs/$mounted"
    done
    rm -rf "$rootfs"
    rootfs=""
}
trap 'stop_guest; cleanup_rootfs' EXIT

step() { # <name> <seconds> <command>...: runs one step, bounded, with its output in the build log
    local name="$1" seconds="$2" began=$SECONDS
    shift 2
    timeout "$seconds" "$@" >> "$buildLog" 2>&1
    local status=$?
    if [ $status -ne 0 ]; then
        [ $status -eq 124 ] && die "image step \"$name\" did not end within $seconds s (log: $buildLog)"
        die "image step \"$name\" failed: $(grep -v '^\s*$' "$buildLog" | tail -n 1) (log: $buildLog)"
    fi
    say "$name: $((SECONDS - began)) s"
}

build_image() {
    local building="$cacheRoot/building-$key-$$" free
    rm -rf "$building"
    mkdir -p "$building" || die "cannot make $building"
    buildLog="$building/build.log"
    rootfs="$building/rootfs"

    free="$(df -Pk "$building" | awk 'NR == 2 { print $4 }')"
    [ "${free:-0}" -ge $((9 * 1024 * 1024)) ] || die "image step \"disk space\" failed: $building needs 9 GB free, has $((free / 1024)) MB"

    say "building the image from $debianMirror ($suite), recipe $key"
    step "debootstrap" "$debootstrapSeconds" debootstrap --variant=minbase --arch=amd64 "$suite" "$rootfs" "$debianMirror"

    # Packages are installed in a chroot with no service started.
    printf '#!/bin/sh\nexit 101\n' > "$rootfs/usr/sbin/policy-rc.d"
    chmod +x "$rootfs/usr/sbin/policy-rc.d"
    mount -t proc proc "$rootfs/proc" && mount -t sysfs sysfs "$rootfs/sys" \
        && mount --bind /dev "$rootfs/dev" && mount --bind /dev/pts "$rootfs/dev/pts" \
        || die "image step \"chroot mounts\" failed"
    step "architecture i386" 60 chroot "$rootfs" dpkg --add-architecture i386
    step "package lists" 600 chroot "$rootfs" apt-get update
    step "packages" "$packagesSeconds" chroot "$rootfs" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${guestPackages[@]}"
    chroot "$rootfs" apt-get clean >> "$buildLog" 2>&1
    for mounted in dev/pts dev sys proc; do
        umount -l "$rootfs/$mounted"
    done
    rm -f "$rootfs/usr/sbin/policy-rc.d"

    install -m 755 "$here/guest-init.sh" "$rootfs/sbin/plugstall-init"
    install -D -m 644 "$here/wine-env.sh" "$rootfs/usr/local/lib/plugstall/wine-env.sh"
    echo "/dev/vda / ext4 rw 0 1" > "$rootfs/etc/fstab"
    cp -L "$rootfs/vmlinuz" "$building/vmlinuz" && cp -L "$rootfs/initrd.img" "$building/initrd.img" \
        || die "image step \"kernel\" failed: the guest tree has no /vmlinuz or /initrd.img"

    # Room for the tree and the two prefixes (about 4.2 GB together); the file stays sparse.
    step "file system" "$imageSeconds" mkfs.ext4 -q -F -L plugstall -d "$rootfs" "$building/guest.img" 8G
    cleanup_rootfs

    local previous="$guestDir"
    guestDir="$building"
    local began=$SECONDS
    boot "$building/guest.img" prepare "$prepareSeconds" || die "image step \"prepare boot\" failed: $bootFailure"
    [ "$(guest_line prepare)" = prepared ] \
        || die "image step \"prepare boot\" failed: $(guest_line prepare) $(tail -n 3 "$share/prepare.log" 2> /dev/null | tr '\n' ' ')"
    cat "$share/prepare.log" 2> /dev/null
    say "prepare boot (Wine prefixes): $((SECONDS - began)) s"
    guestDir="$previous"

    echo "$key" > "$building/ready"
    # Images of other recipes are stale: only the newest is kept, and builds that were cut off a day ago.
    find "$cacheRoot" -mindepth 1 -maxdepth 1 ! -name "building-*" ! -name "$key" -exec rm -rf {} +
    find "$cacheRoot" -mindepth 1 -maxdepth 1 -name "building-*" -mmin +1440 -exec rm -rf {} +
    rm -rf "$guestDir"
    mv "$building" "$guestDir" || die "cannot move the image to $guestDir"
}

# image_usable: the cached image is complete and its file system is sound.
image_usable() {
    [ "$(cat "$guestDir/ready" 2> /dev/null)" = "$key" ] && [ -s "$guestDir/vmlinuz" ] && [ -s "$guestDir/initrd.img" ] \
        && timeout 300 e2fsck -fn "$guestDir/guest.img" > "$guestDir/e2fsck.log" 2>&1
}

#------------------------------------------------------------------------------
mkdir -p "$cacheRoot"
began=$SECONDS
if image_usable; then
    say "cached image $guestDir"
else
    [ -e "$guestDir" ] && say "the cached image is incomplete or damaged: building it again"
    rm -rf "$guestDir"
    build_image
    say "image ready in $((SECONDS - began)) s"
fi

for attempt in 1 2; do
    began=$SECONDS
    rm -rf "$share/results" "$share/cases.log"
    mkdir -p "$share/results"
    boot "$guestDir/guest.img" test "$testSeconds" -snapshot || die "test boot failed: $bootFailure"
    line="$(guest_line test)"
    say "test boot: $((SECONDS - began)) s"
    case "$line" in
        "cases ended with status"*)
            exit 0
            ;;
        "check failed"*)
            [ $attempt -eq 1 ] || die "test boot failed: the rebuilt image fails its check: $line"
            say "the cached image fails its check at boot ($line): building it again"
            rm -rf "$guestDir"
            build_image
            ;;
        *)
            die "test boot failed: the guest ended without running the cases (last message: ${line:-none}; console: $guestDir/test.console)"
            ;;
    esac
done

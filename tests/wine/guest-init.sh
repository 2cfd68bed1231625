#!/bin/bash
# The test guest's first and only process (init=), baked into its image by tests/wine/guest.sh. It reads
# what to do from the kernel command line:
#   plugstall.mode=prepare  makes the Wine prefixes inside the image, then marks the image ready;
#   plugstall.mode=test     checks the image, then runs the cases of the share's cases.sh;
#   plugstall.key=KEY       the recipe key the host expects the image to have been built from.
# The host shares one folder (9p tag "plugstall"): the programs and cases in, the results out. Every line
# that starts with "plugstall-guest:" on the serial console is meant for the host; then the guest powers off.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 USER=root

say() { echo "plugstall-guest: $*"; }

power_off() {
    sync
    echo o > /proc/sysrq-trigger
    sleep 60
}

# The initramfs hands over /proc, /sys, /dev and /run already mounted.
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sysfs /sys
mountpoint -q /dev || mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /dev/shm
mountpoint -q /dev/pts || mount -t devpts devpts /dev/pts
mountpoint -q /run || mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -o remount,rw /
hostname plugstall-guest
ip link set lo up 2> /dev/null

mode="$(sed -n 's/.*plugstall\.mode=\([a-z]*\).*/\1/p' /proc/cmdline)"
key="$(sed -n 's/.*plugstall\.key=\([0-9a-f]*\).*/\1/p' /proc/cmdline)"
say "up ($mode)"

share=/mnt/share
mkdir -p "$share"
modprobe 9pnet_virtio 2> /dev/null
modprobe 9p 2> /dev/null
modprobe overlay 2> /dev/null
if ! mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288 plugstall "$share"; then
    say "check failed: the shared folder cannot be mounted"
    power_off
fi

templates=/var/lib/plugstall/prefixes
ready=/var/lib/plugstall/ready
. /usr/local/lib/plugstall/wine-env.sh

case "$mode" in
    prepare)
        rm -rf "$templates" "$ready"
        if start_display /tmp/xvfb.log && make_templates "$templates" > "$share/prepare.log" 2>&1; then
            echo "$key" > "$ready"
            sync
            say "prepared"
        else
            say "prepare failed: $(tail -n 1 "$share/prepare.log" 2> /dev/null)"
        fi
        kill "$xvfbPid" 2> /dev/null
        ;;
    test)
        if [ "$(cat "$ready" 2> /dev/null)" != "$key" ]; then
            say "check failed: the image was not prepared for this recipe"
        elif [ ! -f "$templates/win64/system.reg" ] || [ ! -f "$templates/win32/system.reg" ]; then
            say "check failed: the Wine prefixes are missing"
        elif ! timeout 60 "$wine32" --version > /dev/null 2>&1; then
            say "check failed: Wine's 32-bit loader does not start"
        else
            say "checked"
            PLUGSTALL_PREFIX_TEMPLATES="$templates" bash "$share/cases.sh" "$share" "$share/results" > "$share/cases.log" 2>&1
            say "cases ended with status $?"
        fi
        ;;
    *)
        say "check failed: unknown mode \"$mode\""
        ;;
esac

umount "$share" 2> /dev/null
power_off

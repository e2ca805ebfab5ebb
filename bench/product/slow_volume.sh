#!/bin/sh
# A volume that writes 10 MB/s, as instruments and USB sticks do: an ext4 file system in
# an image file on a loop device, holding the files of a folder, whose writes the block
# I/O controller holds to 10 MiB/s. Prints "ready DEVICE MAJOR:MINOR" once it is there,
# or "skipped: WHY" when this machine cannot make one; then waits for the end of its
# input and undoes it all (the limit, the loop device, the image), also when the bench
# ended without a word. Run it in a session of its own, so that a terminal's Ctrl-C
# ends the bench but not this.
#   slow_volume.sh IMAGE FOLDER
set -u
image=$1
files=$2
# The limit is set for the device in the root cgroup, not in one of the bench's own: at an
# unmount, and whenever the kernel writes dirty pages back by itself, its flusher threads
# write, and with cgroup v1 they always write as the root cgroup.
limits=/sys/fs/cgroup/blkio/blkio.throttle.write_bps_device
device=
number=
limited=

undo() {
    [ -n "$limited" ] && echo "$number 0" >"$limits"
    # A device still mounted somewhere is let go once the last mount goes.
    [ -n "$device" ] && losetup --detach "$device"
    rm -f "$image"
}

skip() {
    echo "skipped: $*"
    undo
    exit 0
}

# Undone whatever asks this to stop: the end of its input is the only way out.
trap '' INT TERM HUP

[ "$(id -u)" = 0 ] || skip "not root"
for program in losetup mkfs.ext4 mount umount unshare nsenter setpriv; do
    command -v "$program" >/dev/null || skip "$program is not installed"
done
[ -w "$limits" ] || skip "no block I/O controller (cgroup v1 blkio) at $limits"
# Initialised whole now: the kernel's lazy initialisation would write through the limit
# in the background while the bench measures.
truncate -s 512M "$image" &&
    mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$image" >/dev/null 2>&1 ||
    skip "cannot make an ext4 image at $image"
device=$(losetup --find --show "$image" 2>/dev/null) || skip "no free loop device"
number=$(printf '%d:%d' "0x$(stat -c %t "$device")" "0x$(stat -c %T "$device")")
# Filled in a mount namespace of its own, so that no mount is left behind whatever happens.
unshare --mount --propagation private sh -c \
    'mountpoint=$(mktemp -d) && mount "$1" "$mountpoint" && cp -a "$2/." "$mountpoint/" && umount "$mountpoint" &&
     rmdir "$mountpoint"' sh "$device" "$files" || skip "cannot fill the volume on $device"
echo "$number 10485760" >"$limits" || skip "the block I/O controller refuses a limit for $device"
limited=yes
echo "ready $device $number"
cat >/dev/null
undo

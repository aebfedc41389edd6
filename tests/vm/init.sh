#!/bin/sh
# The guest's first and only process: it brings the machine up, runs the boot's plan (/plan, shell
# lines written by the host that call the steps below), packs what the plan left in /results onto
# the disk named "results" and powers off. The host reads everything from that disk and from the
# cards; the console shows only "vm: ..." lines and the kernel's complaints.

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts && mount -t devpts devpts /dev/pts  # the tests that need a pseudo-terminal
mount -t tmpfs tmpfs /tmp
modprobe -a $(cat /modules) || echo "vm: a module did not load"

export PATH=/opt/vellmora:/bin:/usr/bin:/usr/sbin TZ=UTC0
# The user that the cards are mounted for, as a desktop or an fstab line mounts them (uid 1000).
user=dos

# The disk whose serial number QEMU was given as name.
disk() {
    for block in /sys/block/vd*; do
        [ "$(cat "$block/serial")" = "$1" ] && echo "/dev/${block##*/}" && return
    done
    echo "vm: no disk $1" >&2
}

# mount_card NAME TYPE OPTIONS: the card NAME mounted as a user's drive, at /media/NAME.
mount_card() {
    mkdir -p "/media/$1"
    mount -t "$2" -o "$3" "$(disk "$1")" "/media/$1" 2>"/results/$1.mount" ||
        echo "vm: cannot mount $1" >>"/results/$1.mount"
}

unmount_card() {
    umount "/media/$1" || echo "vm: cannot unmount $1"
}

# The number of the card's next run, counting from 1.
next_run() {
    runs=$(($(cat "/tmp/$1.runs" 2>/dev/null || echo 0) + 1))
    echo "$runs" >"/tmp/$1.runs"
    echo "$runs"
}

# as_user NAME ARGS...: vellmora ARGS run by the ordinary user in the card's BOOT folder, without
# VELLMORA_DRIVE, so that the drive finder must take the mount. Its output, its standard error and
# its status go to /results/NAME.RUN.*, RUN counting the card's runs.
as_user() {
    name=$1
    shift
    run=$(next_run "$name")
    (cd "/media/$name/BOOT" &&
        env -i PATH="$PATH" TZ="$TZ" LANG=C.UTF-8 \
            su -s /bin/sh "$user" -c 'exec vellmora "$@"' vellmora "$@" \
            </dev/null >"/results/$name.$run.out" 2>"/results/$name.$run.err"
        echo $? >"/results/$name.$run.status")
}

# on_terminal NAME ARGS...: the same with the serial line as the program's terminal, which the
# host's tmux shows and types into; its standard error still goes to /results. The lines around
# it tell the host when the program starts and when it has ended. Over a serial line the rest of
# an escape sequence may come later than a local terminal's, hence the longer Esc delay.
on_terminal() {
    name=$1
    shift
    run=$(next_run "$name")
    stty -F /dev/ttyS0 rows 25 cols 80
    echo "vm: start $name.$run"
    (cd "/media/$name/BOOT" &&
        env -i PATH="$PATH" TZ="$TZ" LANG=C.UTF-8 TERM=xterm-256color ESCDELAY=300 \
            setsid -c su -s /bin/sh "$user" -c 'exec vellmora "$@"' vellmora "$@" \
            </dev/ttyS0 >/dev/ttyS0 2>"/results/$name.$run.err"
        echo $? >"/results/$name.$run.status")
    echo "vm: ended $name.$run"
}

# read_image NAME PARTITION: the image's volume (partition number PARTITION, or the whole disk for
# '') mounted read-only by vfat; every file's SHA-256, size, modification time and path go to
# /results/NAME.files, and fsck.fat -n's report on the volume, after the unmount, to NAME.fsck.
read_image() {
    device=$(disk "$1")$2
    mkdir -p "/media/$1"
    mount -t vfat -o ro "$device" "/media/$1" 2>"/results/$1.mount" || return
    (cd "/media/$1" && find . -type f | sort | while read -r file; do
        echo "$(sha256sum <"$file" | cut -d' ' -f1) $(stat -c '%s %Y' "$file") $file"
    done) >"/results/$1.files"
    umount "/media/$1"
    fsck.fat -n "$device" >"/results/$1.fsck" 2>&1
    echo "status $?" >>"/results/$1.fsck"
}

# test_program PROGRAM: one of the test programs, whole, as root (the full-disk cases mount).
test_program() {
    (cd /tmp && "/opt/vellmora/$1" --gtest_output="xml:/results/$1.xml" \
        >"/results/$1.out" 2>&1
    echo $? >"/results/$1.status")
}

echo "vm: up $(cut -d' ' -f1 /proc/uptime) s"
. /plan
echo "vm: plan done $(cut -d' ' -f1 /proc/uptime) s"
tar -c -f "$(disk results)" -C /results . && sync
echo "vm: status $?"
poweroff -f

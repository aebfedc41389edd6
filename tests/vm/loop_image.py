"""An image file loop-mounted by the kernel's vfat, as the README shows: vellmora-image on that file
is refused with the way out while the mount lasts, and the file's bytes are as they were, since
the kernel may write them through the loop device at any time."""

import os

import image_cases as e2e_images  # tests/e2e: the images and their pairs

NAME = "looped"
FOLDER = "srv/" + NAME  # in the guest's memory, where a loop device can be set over a file


def plan(boot, work):
    """A floppy image with the catalogue in its root, in the guest's /srv; mounted, then
    vellmora-image run on it, its bytes' SHA-256 taken before and after."""
    place = os.path.join(work, NAME)
    os.makedirs(place)
    image = e2e_images.dos_image(place, 12, 1.40625, None, "")
    boot.archive.host_file(FOLDER + "/dos.img", image.path, 0o644)
    boot.archive.link("opt/vellmora/vellmora-image", "vellmora")
    media = "/media/" + NAME
    boot.plan += [
        "mkdir -p %s" % media,
        "mount -t vfat -o loop /%s/dos.img %s 2>/results/%s.mount" % (FOLDER, media, NAME),
        "sha256sum </%s/dos.img >/results/%s.before" % (FOLDER, NAME),
        "for b in /sys/block/loop*; do [ -e $b/loop/backing_file ] && echo /dev/${b##*/}; done"
        " >/results/%s.loop" % NAME,
        "(cd /%s && vellmora-image dos.img GAMES </dev/null >/results/%s.out 2>/results/%s.err;"
        " echo $? >/results/%s.status)" % (FOLDER, NAME, NAME, NAME),
        "sha256sum </%s/dos.img >/results/%s.after" % (FOLDER, NAME),
        "umount %s" % media,
    ]


def check(checks, results):
    mounted = results.get(NAME + ".mount")
    if not checks.expect(mounted == b"", "%s: the loop mount failed: %r" % (NAME, mounted)):
        return
    loop = results.get(NAME + ".loop", b"").decode().strip()
    status = results.get(NAME + ".status", b"").strip()
    err = results.get(NAME + ".err", b"").decode("utf-8", "replace")
    refusal = ("vellmora-image: dos.img backs the loop device %s, through which the kernel may "
               "write it meanwhile: unmount it and detach %s (udisksctl loop-delete -b %s, or "
               "losetup -d %s), or run vellmora in the folder where it is mounted instead\n"
               % (loop, loop, loop, loop))
    checks.expect(loop.startswith("/dev/loop") and status == b"1" and err == refusal,
                  "%s: vellmora-image on the mounted file ended with %r:\n%s" % (NAME, status, err))
    before, after = results.get(NAME + ".before"), results.get(NAME + ".after")
    checks.expect(before and before == after, "%s: the mounted file changed (SHA-256 %r, then %r)"
                  % (NAME, before, after))

"""The images that vellmora-image writes, mounted read-only by the guest's vfat: every file the
kernel reads back is the file mtools reads, with the same bytes and date, and fsck.fat -n finds
nothing to repair, run in the guest as well as here.

The images are the end-to-end tests' own layouts (FAT12, FAT16 and FAT32; partitioned at sector
63 or 2048, or not at all), each given one direct installation and one cold one."""

import hashlib
import os
import subprocess
import tempfile

import image_cases as e2e_images  # tests/e2e: the layouts and vellmora-image as installed


def disk_name(number):
    return "image%d" % number


def plan(boot, bin_dir, work):
    """The images made and written here, then a disk each; their descriptions by disk name."""
    boot.host_program("fsck.fat")
    images = {}
    for number, (bits, mib, start, catalogue, _) in enumerate(e2e_images.LAYOUTS):
        what = "FAT%d %s" % (bits, "at sector %d" % start if start else "unpartitioned")
        place = os.path.join(work, disk_name(number))
        os.makedirs(place)
        image = e2e_images.dos_image(place, bits, mib, start, catalogue)
        for args in (["GAMES"], ["DOS", "/C"]):
            result = e2e_images.vellmora_image(bin_dir, place, ["dos.img", *args])
            if result.returncode != 0:
                raise e2e_images.Failure("%s: vellmora-image %s: %r" % (what, args, result))
        images[disk_name(number)] = (what, image)
        boot.disk(disk_name(number), image.path)
        boot.plan.append("read_image %s %s" % (disk_name(number), "1" if start else "''"))
    return images


def tree_by_mtools(image):
    """Every file of the volume: its path, size, modification time and SHA-256, as mtools reads
    them (mcopy keeping the dates)."""
    with tempfile.TemporaryDirectory() as copy:
        subprocess.run(["mcopy", "-s", "-n", "-m", "-i", image.volume(), "::*", copy],
                       env=dict(e2e_images.MTOOLS, TZ="UTC0"), check=True, capture_output=True)
        files = []
        for top, _, names in os.walk(copy):
            for name in names:
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                st = os.stat(path)
                files.append("%s %d %d ./%s" % (digest, st.st_size, int(st.st_mtime),
                                                os.path.relpath(path, copy)))
        return sorted(files)


def check(checks, results, images):
    for name, (what, image) in sorted(images.items()):
        listed = results.get(name + ".files", b"").decode("utf-8", "replace").split("\n")
        by_guest = sorted(line for line in listed if line)
        by_mtools = tree_by_mtools(image)
        checks.expect(by_guest == by_mtools, "%s: the guest's vfat reads\n  %s\nmtools reads\n  %s"
                      % (what, "\n  ".join(by_guest), "\n  ".join(by_mtools)))
        # The last installation was DOS /C: its pair's text up to the first 1Ah.
        for path, data in (("./AUTOEXEC.BAT", e2e_images.DOS_BAT),
                           ("./CONFIG.SYS", e2e_images.DOS_SYS)):
            digest = hashlib.sha256(data.split(b"\x1a")[0]).hexdigest()
            checks.expect(any(line.startswith(digest + " ") and line.endswith(" " + path)
                              for line in by_guest),
                          "%s: %s is not the text of DOS's pair" % (what, path))
        fsck = results.get(name + ".fsck", b"").decode("utf-8", "replace")
        checks.expect(fsck.endswith("status 0\n"), "%s: fsck.fat -n in the guest:\n%s"
                      % (what, fsck))
        try:
            image.fsck()
        except e2e_images.Failure as e:
            checks.expect(False, "%s: %s" % (what, e))

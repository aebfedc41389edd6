#!/usr/bin/env python3
"""vellmora-image's bash completion, installed and asked in a clean shell as bash-completion loads
it, on an image made here with sfdisk, mkfs.fat and mtools: the options and file names before the
image, the FAT partitions' numbers after --partition; after the image, the folders that hold a
catalogue and the catalogue's base names, read through the program; nothing from an image it
cannot read, and nothing from one with an undo journal, which completion leaves as it found it.

Run:  image_completion_test.py --build BUILD_DIR
Exit code 77 means skipped (bash-completion, mtools or dosfstools missing; scripts/setup
installs them).
"""

import os
import shutil
import subprocess
import sys
import tempfile

from completion_test import expect, install_stage, offered, run


def checked(args, **kwargs):
    result = subprocess.run(args, capture_output=True, env=dict(os.environ, MTOOLS_SKIP_CHECK="1"),
                            **kwargs)
    expect(result.returncode == 0, "%s: %r" % (" ".join(args), result.stderr))


def make_image(path):
    """A partitioned FAT16 image: catalogues in \\BOOT (GAMES, DOS) and \\MENU (WORK), and a
    folder \\DATA without one."""
    with open(path, "wb") as f:
        f.truncate(16 * 1024 * 1024)
    checked(["sfdisk", "-q", path], input=b"start=2048, type=06\n")
    checked(["mkfs.fat", "-F", "16", "--offset", "2048", path])
    volume = "%s@@%d" % (path, 2048 * 512)
    checked(["mmd", "-i", volume, "::/BOOT", "::/MENU", "::/DATA"])
    scratch = tempfile.mkdtemp()
    for folder, catalogue in (("BOOT", b"GAMES\r\nGames\r\nG.\r\nDOS\r\nDOS\r\nD.\r\n"),
                              ("MENU", b"WORK\r\nWork\r\nW.\r\n")):
        local = os.path.join(scratch, "VELLMORA.CFG")
        with open(local, "wb") as f:
            f.write(catalogue)
        checked(["mcopy", "-i", volume, local, "::/%s/" % folder])
    shutil.rmtree(scratch)


def make_logical_image(path):
    """FAT partitions 1 and 5 among Linux ones (2 and 6) and the extended partition 3."""
    with open(path, "wb") as f:
        f.truncate(16 * 1024 * 1024)
    checked(["sfdisk", "-q", path], input=b"start=2048, size=4096, type=06\n"
            b"start=6144, size=4096, type=83\nstart=10240, type=05\n"
            b"size=4096, type=06\nsize=4096, type=83\n")


def main(opts, scratch):
    stage = install_stage(opts.build, scratch)
    work = os.path.join(scratch, "work")
    os.mkdir(work)
    make_image(os.path.join(work, "dos.img"))
    with open(os.path.join(work, "notes.txt"), "w") as f:
        f.write("not an image\n")
    with open(os.path.join(work, "dos.img"), "rb") as f:
        before = f.read()

    for words, want in (
            ([""], ["dos.img", "notes.txt"]),
            (["d"], ["dos.img"]),
            (["--"], ["--partition", "--folders", "--help", "--version"]),
            (["--partition", ""], ["1"]),
            (["--partition", "1", "d"], ["dos.img"]),
            # Two catalogues: FOLDER must be named, and no base name is offered before it.
            (["dos.img", ""], ["BOOT", "MENU", "/C", "--restore"]),
            (["dos.img", "M"], ["MENU"]),
            (["dos.img", "BOOT", ""], ["GAMES", "DOS", "/C"]),
            (["dos.img", "menu", ""], ["WORK", "/C"]),
            (["--partition", "1", "dos.img", "BOOT", "G"], ["GAMES"]),
            (["dos.img", "DATA", ""], ["/C"]),
            (["notes.txt", ""], ["/C", "--restore"]),
            (["missing.img", "BOOT", ""], ["/C"])):
        got = offered(stage, work, words, command="vellmora-image")
        expect(sorted(got) == sorted(want), "%s: %r, not %r" % (words, got, want))
    with open(os.path.join(work, "dos.img"), "rb") as f:
        expect(f.read() == before, "the image changed")
    expect(sorted(os.listdir(work)) == ["dos.img", "notes.txt"],
           "left beside the image: %r" % os.listdir(work))

    parts = os.path.join(scratch, "parts")
    os.mkdir(parts)
    make_logical_image(os.path.join(parts, "logical.img"))
    for words, want in ((["--partition", ""], ["1", "5"]),
                        (["--partition", "5"], ["5"])):
        got = offered(stage, parts, words, command="vellmora-image")
        expect(sorted(got) == want, "%s: %r, not %r" % (words, got, want))

    # A journal that a run would take up (this one is empty: the run would remove it).
    held = os.path.join(scratch, "held")
    os.mkdir(held)
    shutil.copy(os.path.join(work, "dos.img"), held)
    journal = os.path.join(held, "dos.img.vellmora-undo")
    open(journal, "wb").close()
    for words, want in ((["dos.img", ""], ["/C", "--restore"]),
                        (["dos.img", "BOOT", ""], ["/C"]),
                        (["--partition", ""], [])):
        got = offered(stage, held, words, command="vellmora-image")
        expect(sorted(got) == sorted(want), "with a journal, %s: %r, not %r"
               % (words, got, want))
    expect(os.path.exists(journal), "completion took up the undo journal")
    with open(os.path.join(held, "dos.img"), "rb") as f:
        expect(f.read() == before, "completion changed the image with a journal")


if __name__ == "__main__":
    sys.exit(run(main, "vellmora-image-completion-", tools=("sfdisk", "mkfs.fat", "mcopy")))

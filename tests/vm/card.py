"""A CF card as the tests hand it to the guest: an image file holding one FAT volume, made on the
host with mkfs.fat and filled with mtools, and the host's checks of it after the guest is done:
fsck.fat -n, mtools' reading of a file, and the raw directory entries (fat_entries).

Every date is UTC: the guest's kernel keeps FAT times as UTC (it knows no time zone), and so do
mtools here (TZ=UTC0).
"""

import datetime
import os
import subprocess

import fat_entries
from harness import Failure, Skipped

ENV = dict(os.environ, TZ="UTC0", LC_ALL="C.UTF-8", MTOOLS_SKIP_CHECK="1")
SIZE_KIB = 16 * 1024  # FAT16, as cards of that size are formatted


def tool(args, what=None, stdin=None):
    try:
        result = subprocess.run(args, env=ENV, capture_output=True, input=stdin)
    except FileNotFoundError:
        raise Skipped("no %s (scripts/setup test installs mtools and dosfstools)" % args[0])
    if result.returncode != 0:
        raise Failure("%s failed: %s" % (what or " ".join(args),
                                          result.stderr.decode("utf-8", "replace").strip()))
    return result.stdout


class Checks:
    """The problems found on the cards, all of them reported together at the end."""

    def __init__(self):
        self.problems = []

    def expect(self, condition, message):
        if not condition:
            self.problems.append(message)
        return condition

    def done(self):
        if self.problems:
            raise Failure("\n".join(self.problems))


class File:
    def __init__(self, data, modified):
        self.data = data            # the bytes
        self.modified = modified    # a naive datetime in UTC, in two-second steps


def make(path, files):
    """A card at path holding files: {"BOOT/GAMES.BAT": File, ...}, names in UTF-8 as mtools takes
    them (a national letter in the short name is stored in code page 437)."""
    if os.path.exists(path):
        os.remove(path)
    tool(["mkfs.fat", "-C", "-F", "16", "-n", "CARD", path, str(SIZE_KIB)])
    folders = sorted({os.path.dirname(name) for name in files} - {""})
    for folder in folders:
        tool(["mmd", "-i", path, "::" + folder])
    source = path + ".file"
    for name, file in files.items():
        with open(source, "wb") as f:
            f.write(file.data)
        stamp = file.modified.replace(tzinfo=datetime.timezone.utc).timestamp()
        os.utime(source, (stamp, stamp))
        tool(["mcopy", "-m", "-i", path, source, "::" + name])
    os.remove(source)


def read(path, name):
    """A file's bytes as mtools reads them."""
    return tool(["mcopy", "-n", "-i", path, "::" + name, "-"], "mcopy of " + name)


def fsck(path):
    """What fsck.fat -n would repair on the card (it changes nothing): "" when it is clean."""
    result = subprocess.run(["fsck.fat", "-n", path], env=ENV, capture_output=True, text=True)
    return "" if result.returncode == 0 else result.stdout + result.stderr


def entries(path, folder=b""):
    return {e.name: e for e in fat_entries.Volume(path).entries(folder)}

"""vellmora GAMES and vellmora GAMES /C run by an ordinary user in a card's BOOT folder, without
VELLMORA_DRIVE, on the mounts users have, and each card judged on the host afterwards."""

import datetime
import hashlib
import os
import re

import card

STAMP = datetime.datetime(1994, 5, 31, 14, 22, 6)   # when the pair was made
OLD = datetime.datetime(2001, 2, 3, 4, 5, 6)        # the card's start-up files before

# A copy ends at the first 1Ah, as DOS reads text; the .SYS file has none and is copied whole.
GAMES_BAT = b"@ECHO OFF\r\nREM Sound Blaster \x84\r\nLH C:\\DOS\\MOUSE.COM\r\n\x1aafter the end"
GAMES_SYS = b"DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=30\r\n"
CATALOG = b"GAMES\r\nGames\r\nWith EMS\r\nSPIEL\x84\r\nSpiele\r\nA national name\r\n"
NATIONAL_BAT = b"REM Spiele\r\n"
NATIONAL_SYS = b"FILES=40\r\n"

USER = "uid=1000,gid=1000"
DESKTOP = USER + ",shortname=mixed,utf8=1,showexec,flush"  # as the desktop's udisks mounts vfat


def card_files(old_start_up_files=True):
    files = {
        "BOOT/VELLMORA.CFG": card.File(CATALOG, STAMP),
        "BOOT/GAMES.BAT": card.File(GAMES_BAT, STAMP),
        "BOOT/GAMES.SYS": card.File(GAMES_SYS, STAMP + datetime.timedelta(seconds=2)),
    }
    if old_start_up_files:
        files["AUTOEXEC.BAT"] = card.File(b"@ECHO OFF\r\nREM the old one\r\n", OLD)
        files["CONFIG.SYS"] = card.File(b"FILES=20\r\n", OLD)
    return files


class Mount:
    def __init__(self, name, what, kind, options, long_names=False, access_date=True,
                 old_start_up_files=True):
        self.name = name                # the card's name, and its mount point /media/NAME
        self.what = what
        self.kind = kind                # the file system type given to mount
        self.options = options
        self.long_names = long_names    # the driver may give AUTOEXEC.BAT a long name
        self.access_date = access_date  # the driver keeps the access date the copy sets
        self.old_start_up_files = old_start_up_files


MOUNTS = [
    Mount("desktop", "the desktop's mount", "vfat", DESKTOP),
    Mount("fresh", "the desktop's mount of a card without start-up files", "vfat", DESKTOP,
          old_start_up_files=False),
    Mount("loop", "the README's loop mount", "vfat", USER + ",iocharset=utf8,codepage=437"),
    Mount("lower", "an old fstab line", "vfat", USER + ",shortname=lower"),
    Mount("win95", "an old fstab line", "vfat", USER + ",shortname=win95", long_names=True),
    # The msdos driver writes no access date: the entry keeps the one it had, and a new one has none.
    Mount("msdos", "the msdos driver", "msdos", USER, access_date=False),
    Mount("msdosfresh", "the msdos driver on a card without start-up files", "msdos", USER,
          access_date=False, old_start_up_files=False),
]


def plan_installs(boot, work):
    for mount in MOUNTS:
        path = os.path.join(work, mount.name + ".img")
        card.make(path, card_files(mount.old_start_up_files))
        boot.disk(mount.name, path)
        boot.plan += ["mount_card %s %s %s" % (mount.name, mount.kind, mount.options),
                      "as_user %s GAMES" % mount.name,
                      "as_user %s GAMES /C" % mount.name,
                      "unmount_card %s" % mount.name]


def check_installs(checks, results, work):
    for mount in MOUNTS:
        where = "%s (%s, %s)" % (mount.name, mount.what, mount.options)
        if not checks.expect(results.get(mount.name + ".mount") == b"", "%s: the mount failed: %r"
                             % (where, results.get(mount.name + ".mount"))):
            continue
        for run, restart in ((1, "warm"), (2, "cold")):
            status = results.get("%s.%d.status" % (mount.name, run), b"").strip()
            err = results.get("%s.%d.err" % (mount.name, run), b"").decode("latin-1")
            checks.expect(status == b"0" and "vellmora: %s restart\n" % restart in err,
                          "%s: run %d ended with %r:\n%s" % (where, run, status, err))
        check_card(checks, where, os.path.join(work, mount.name + ".img"), mount)


def check_card(checks, where, path, mount):
    faults = card.fsck(path)
    checks.expect(not faults, "%s: fsck.fat -n finds faults:\n%s" % (where, faults))
    root = card.entries(path)
    boot = card.entries(path, b"BOOT")
    checks.expect(sorted(root) == [b"AUTOEXEC.BAT", b"BOOT", b"CONFIG.SYS"],
                  "%s: the root holds %r" % (where, sorted(root)))
    files = card_files()
    for name, source, data in ((b"AUTOEXEC.BAT", b"GAMES.BAT", GAMES_BAT),
                               (b"CONFIG.SYS", b"GAMES.SYS", GAMES_SYS)):
        made = files["BOOT/" + source.decode()].modified
        entry, original = root.get(name), boot.get(source)
        if not checks.expect(entry is not None and original is not None,
                             "%s: %s or %s missing" % (where, name, source)):
            continue
        shown = "%s: %s" % (where, name.decode())
        if mount.long_names:
            checks.expect(entry.long_name in (None, name.decode()),
                          "%s has the long name %r" % (shown, entry.long_name))
        else:
            checks.expect(entry.long_name is None, "%s has a long name entry %r where none belongs"
                          % (shown, entry.long_name))
        copy = card.read(path, name.decode())
        checks.expect(copy == data.split(b"\x1a")[0], "%s holds %r, not %s's bytes up to its "
                      "first 1Ah" % (shown, copy, source.decode()))
        checks.expect(card.read(path, "BOOT/" + source.decode()) == data,
                      "%s: %s was changed" % (where, source.decode()))
        checks.expect(original.modified() == made, "%s: %s is dated %s, not %s as it was made"
                      % (where, source.decode(), original.modified(), made))
        checks.expect(entry.modified() == made, "%s is dated %s, %s %s"
                      % (shown, entry.modified(), source.decode(), made))
        kept = made.date() if mount.access_date else (
            OLD.date() if mount.old_start_up_files else None)
        checks.expect(entry.accessed() == kept, "%s has the access date %s, not %s"
                      % (shown, entry.accessed(), kept))


# --- A read-only mount: nothing installed, the user told why, every byte of the card as it was --

READ_ONLY = Mount("readonly", "a read-only mount", "vfat", "ro," + DESKTOP)


def plan_read_only(boot, work):
    path = os.path.join(work, READ_ONLY.name + ".img")
    card.make(path, card_files())
    boot.disk(READ_ONLY.name, path)
    boot.plan += ["mount_card %s %s %s" % (READ_ONLY.name, READ_ONLY.kind, READ_ONLY.options),
                  "as_user %s GAMES" % READ_ONLY.name,
                  "unmount_card %s" % READ_ONLY.name]
    return digest(path)


def check_read_only(checks, results, work, before):
    where = "%s (%s)" % (READ_ONLY.name, READ_ONLY.options)
    status = results.get(READ_ONLY.name + ".1.status", b"").strip()
    err = results.get(READ_ONLY.name + ".1.err", b"").decode("latin-1")
    checks.expect(status == b"1", "%s: exit status %r" % (where, status))
    for name in ("GAMES.BAT", "GAMES.SYS"):
        line = ("vellmora: looked for %s as /media/readonly/BOOT/%s: there, but it cannot be opened"
                " for reading and writing: read-only file system\n" % (name, name))
        checks.expect(line in err, "%s: standard error does not say why %s was not taken:\n%s"
                      % (where, name, err))
    checks.expect(digest(os.path.join(work, READ_ONLY.name + ".img")) == before,
                  "%s: the card was changed" % where)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


# --- A national name: SPIELä in the catalogue, its files copied onto the card by the user --------

# The catalogue holds the name in code page 437 (84h, a-umlaut), as the PC's editor wrote it; the
# user copied the pair onto the card under the name in UTF-8, and the driver made its 8.3 entry
# as DOS folds the name: SPIEL 8Eh (A-umlaut).
NATIONAL = "SPIEL\x84"
NATIONAL_HOST = "SPIEL\u00e4"
NATIONAL_SHORT = b"SPIEL\x8e"


# Debian's kernel turns utf8 on for FAT by default, and that wins over an iocharset given alone:
# only utf8=0 makes the driver show the long name in Latin-1, one byte E4h for the a-umlaut, which
# neither the catalogue's byte nor its UTF-8 form finds.
NATIONAL_MOUNTS = [
    # name, options, whether the pair is found
    ("national", USER + ",iocharset=utf8,codepage=437", True),
    ("latin1", USER + ",iocharset=iso8859-1", True),
    ("latin1only", USER + ",iocharset=iso8859-1,utf8=0", False),
]


def national_pair(boot):
    """The national pair in the guest's /srv, named in UTF-8, for the user to copy onto a card."""
    boot.archive.file("srv/%s.BAT" % NATIONAL_HOST, NATIONAL_BAT)
    boot.archive.file("srv/%s.SYS" % NATIONAL_HOST, NATIONAL_SYS)


def plan_national(boot, work):
    national_pair(boot)
    for name, options, _ in NATIONAL_MOUNTS:
        path = os.path.join(work, name + ".img")
        card.make(path, card_files())
        boot.disk(name, path)
        boot.plan += ["mount_card %s vfat %s" % (name, NATIONAL_MOUNTS[0][1]),
                      "cp -p /srv/* /media/%s/BOOT/" % name,
                      "unmount_card %s" % name,
                      "mount_card %s vfat %s" % (name, options),
                      "as_user %s '%s'" % (name, NATIONAL),
                      "unmount_card %s" % name]


def check_national(checks, results, work):
    for name, options, found in NATIONAL_MOUNTS:
        where = "%s (%s)" % (name, options)
        path = os.path.join(work, name + ".img")
        boot = card.entries(path, b"BOOT")
        for ext in (b".BAT", b".SYS"):
            entry = boot.get(NATIONAL_SHORT + ext)
            checks.expect(entry is not None and entry.long_name == NATIONAL_HOST + ext.decode(),
                          "%s: no 8.3 entry SPIEL 8Eh%s with its long name: %r"
                          % (where, ext.decode(), sorted(boot)))
        status = results.get(name + ".1.status", b"").strip()
        out = results.get(name + ".1.out", b"")
        err = results.get(name + ".1.err", b"").decode("latin-1")
        autoexec, config = card.read(path, "AUTOEXEC.BAT"), card.read(path, "CONFIG.SYS")
        if found:
            checks.expect(status == b"0", "%s: exit status %r:\n%s" % (where, status, err))
            checks.expect(autoexec == NATIONAL_BAT and config == NATIONAL_SYS,
                          "%s: the start-up files are not copies of SPIEL\u00e4's" % where)
        else:
            checks.expect(status == b"1" and b"Configuration files not found." in out,
                          "%s: the pair was installed, or the screen says otherwise:\n%r"
                          % (where, out))
            checks.expect(re.search(r"^vellmora: looked for SPIEL\xc3\xa4\.BAT as /media/%s/BOOT/"
                                    r"SPIEL\xc3\xa4\.BAT: not there$" % name, err, re.M),
                          "%s: standard error:\n%r" % (where, err))
            checks.expect(autoexec == b"@ECHO OFF\r\nREM the old one\r\n",
                          "%s: AUTOEXEC.BAT was changed" % where)
        faults = card.fsck(path)
        checks.expect(not faults, "%s: fsck.fat -n finds faults:\n%s" % (where, faults))

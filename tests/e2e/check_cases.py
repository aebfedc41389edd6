"""vellmora --check and --list as a user runs them: --check finds each problem of a drive made for
it, one row a problem, as FILE:LINE: message with exit code 1, and nothing on a clean drive; on the
demo drive it names the drivers and programs its pairs refer to; --list marks the pair that is
installed after each installation."""

import os
import re
import shutil
import subprocess

from harness import *
from flows import copy_demo


CR = b"\r\n"
CLEAN_CFG = b"CLEAN\r\nClean boot\r\nNo drivers.\r\n"
CLEAN_PAIR = {"CLEAN.BAT": b"@ECHO OFF\r\nLH C:\\MOUSE\\MOUSE /Y\r\n",
              "CLEAN.SYS": b"[COMMON]\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nSHELL=C:\\COMMAND.COM /P\r\n",
              # Found as DOS finds them: any case, a program without its extension as .COM.
              "dos/himem.sys": b"", "mouse/Mouse.Com": b"", "COMMAND.COM": b""}
CLEAN = dict(CLEAN_PAIR, **{"VELLMORA.CFG": CLEAN_CFG})


def entry(name, title=b"Title", description=b"Description"):
    return name + CR + title + CR + description + CR


def run(opts, args, cwd, drive, settings=None):
    env = dict(ENV, VELLMORA_DRIVE=drive, **(settings or {}))
    result = subprocess.run([opts.vellmora] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                            capture_output=True, env=env, timeout=10)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


def make(folder, files, read_only=()):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    for name in read_only:
        os.chmod(os.path.join(folder, name), 0o444)


@without_tmux
def case_check_finds_each_problem(tmux, folder, opts):
    """One drive for each problem --check looks for; the clean drive gives nothing."""
    drive = os.path.join(folder, "drive")
    cases = (
        # what, files over the clean drive, read-only files, args, standard output
        ("a clean drive", {}, (), [], ""),
        ("lines ending in LF alone", {"VELLMORA.CFG": CLEAN_CFG.replace(CR, b"\n")}, (), [],
         "VELLMORA.CFG:1: the line ends in LF alone, as Linux editors write it, but a "
         "catalogue's line ends at CR: this line and the ones after it run together (convert "
         "the file with unix2dos, or save it in an editor's DOS mode)\n"),
        ("a long base name", {"VELLMORA.CFG": entry(b"CLEANBOOT")}, (), [],
         "VELLMORA.CFG:1: the base name is 9 characters long; the program takes its first 8 for "
         "the file names\n"
         "VELLMORA.CFG:1: neither CLEANBOO.BAT nor CLEANBOO.SYS can be installed: choosing "
         "CLEANBOO says \"Configuration files not found.\"\n"),
        ("a long title", {"VELLMORA.CFG": entry(b"CLEAN", b"T" * 41)}, (), [],
         "VELLMORA.CFG:2: the title is 41 characters long; the menu shows its first 40\n"),
        ("a long description", {"VELLMORA.CFG": entry(b"CLEAN", b"T", b"D" * 81)}, (), [],
         "VELLMORA.CFG:3: the description is 81 characters long; the bottom row shows its "
         "first 80\n"),
        ("101 entries", {"VELLMORA.CFG": entry(b"CLEAN") * 101}, (), [],
         "VELLMORA.CFG:301: the catalogue holds more than 100 entries: this one and those after "
         "it are not read\n"),
        ("an empty line too many", {"VELLMORA.CFG": CLEAN_CFG + CR}, (), [],
         "VELLMORA.CFG:4: entry 2 has an empty base name (an empty line too many?): it installs "
         "nothing\n"),
        ("no entries", {"VELLMORA.CFG": b""}, (), [],
         "VELLMORA.CFG:1: the catalogue holds no entries: the menu ends at once\n"),
        ("a 1Ah in the catalogue", {"VELLMORA.CFG": CLEAN_CFG + b"\x1a" + entry(b"GAMES")}, (),
         [], "VELLMORA.CFG:4: a 1Ah (Ctrl-Z) ends the catalogue here: the 27 bytes after it are "
             "not read\n"),
        ("a missing .SYS", {"CLEAN.SYS": None}, (), [],
         "VELLMORA.CFG:1: CLEAN.SYS is not there: CLEAN installs CLEAN.BAT alone and leaves "
         "\\CONFIG.SYS as it is\n"),
        ("neither file", {"CLEAN.SYS": None, "CLEAN.BAT": None}, (), [],
         "VELLMORA.CFG:1: neither CLEAN.BAT nor CLEAN.SYS can be installed: choosing CLEAN says "
         "\"Configuration files not found.\"\n"),
        ("a .BAT without its write bit", {}, ("CLEAN.BAT",), [],
         "CLEAN.BAT: opening it for reading and writing: permission denied: the file has no "
         "write bit (ATTRIB +R); the installer and the editor take it for missing\n"),
        ("an empty .BAT", {"CLEAN.BAT": b""}, (), [],
         "CLEAN.BAT: the file's text is empty: installing it leaves an empty \\AUTOEXEC.BAT\n"),
        ("a 1Ah inside the .SYS", {"CLEAN.SYS": CLEAN_PAIR["CLEAN.SYS"] + b"\x1aFILES=30\r\n"},
         (), [], "CLEAN.SYS:4: a 1Ah (Ctrl-Z) ends the text here: the copy leaves out the 10 "
                 "bytes after it\n"),
        ("a driver in a menu block",
         {"CLEAN.SYS": b"[MENU]\r\nMENUITEM=NET\r\n[NET]\r\nDEVICE?=C:\\NET\\PROTMAN.DOS\r\n"},
         (), [], "CLEAN.SYS:4: C:\\NET\\PROTMAN.DOS is not on the drive (DEVICE= in [NET])\n"),
        ("DEVICEHIGH, INSTALL, INSTALLHIGH and SHELL",
         {"CLEAN.SYS": b"DEVICEHIGH /L:1,12048 =C:\\DOS\\ANSI.SYS\r\ndevicehigh size=3C "
                       b"C:\\X.SYS\r\nINSTALL=C:\\DOS\\SHARE.EXE\r\n"
                       b"INSTALLHIGH=\\DOS\\KEYB.COM GR\r\nSHELL=COMMAND2.COM\r\n"}, (), [],
         "CLEAN.SYS:1: C:\\DOS\\ANSI.SYS is not on the drive (DEVICEHIGH=)\n"
         "CLEAN.SYS:2: C:\\X.SYS is not on the drive (DEVICEHIGH=)\n"
         "CLEAN.SYS:3: C:\\DOS\\SHARE.EXE is not on the drive (INSTALL=)\n"
         "CLEAN.SYS:4: \\DOS\\KEYB.COM is not on the drive (INSTALLHIGH=)\n"
         "CLEAN.SYS:5: COMMAND2.COM is not on the drive (SHELL=)\n"),
        ("programs by path and by LH",
         {"CLEAN.BAT": b"@C:\\SB16\\DIAGNOSE /S\r\nLOADHIGH /L:2 C:\\DOS\\SMARTDRV.EXE\r\n"
                       b"LH MOUSE\r\nREM C:\\NOT\\CHECKED.EXE\r\nC:\r\n"}, (), [],
         "CLEAN.BAT:1: C:\\SB16\\DIAGNOSE is not on the drive (started by its path; nor as .COM, "
         ".EXE or .BAT)\n"
         "CLEAN.BAT:2: C:\\DOS\\SMARTDRV.EXE is not on the drive (started by LOADHIGH)\n"),
        ("one pair named", {"VELLMORA.CFG": None}, (), ["--check", "GAMES"],
         "GAMES: neither GAMES.BAT nor GAMES.SYS can be installed: choosing GAMES says "
         "\"Configuration files not found.\"\n"),
    )
    for what, changes, read_only, args, want in cases:
        files = dict(CLEAN, **changes)
        make(drive, {name: data for name, data in files.items() if data is not None}, read_only)
        code, stdout, stderr = run(opts, args or ["--check"], drive, drive)
        expect((code, stdout, stderr) == (1 if want else 0, want, ""),
               "%s: exit code %d, standard output\n%s\nnot\n%s\nstandard error %r"
               % (what, code, stdout, want, stderr))
    # The catalogue missing here, and the folder below that holds one; a setting that cannot
    # serve, before anything is read.
    make(drive, {"BOOT/" + name: data for name, data in CLEAN.items()})
    code, stdout, _ = run(opts, ["--check"], drive, drive)
    expect(code == 1 and stdout == "vellmora: VELLMORA.CFG: not found in %s\nvellmora: the folders "
           "below it that hold a VELLMORA.CFG: BOOT (run vellmora there: cd BOOT)\n"
           % os.path.realpath(drive), "the catalogue below: %d %r" % (code, stdout))
    code, stdout, _ = run(opts, ["--check"], os.path.join(drive, "BOOT"), drive,
                          {"VELLMORA_BACKUP": os.path.join(drive, "none")})
    expect(code == 1 and stdout.startswith("vellmora: VELLMORA_BACKUP"),
           "a setting refused: %d %r" % (code, stdout))


@without_tmux
def case_check_on_the_demo_drive(tmux, folder, opts):
    """The demo drive holds no DOS: --check names each driver and program its pairs refer to,
    and its two entries that lack files on purpose (DRIVERS without its .BAT, TAPEBAK without
    either), nothing else."""
    drive = os.path.join(folder, "drive")
    boot = copy_demo(drive)
    code, stdout, stderr = run(opts, ["--check"], boot, drive)
    lines = stdout.splitlines()
    missing = re.compile(r"^[A-Z0-9]+\.(BAT|SYS):[0-9]+: C:\\\S+ is not on the drive \(")
    entries = [line for line in lines if not missing.match(line)]
    expect(code == 1 and stderr == "", "exit code %d, standard error %r" % (code, stderr))
    expect(entries == ["VELLMORA.CFG:28: DRIVERS.BAT is not there: DRIVERS installs DRIVERS.SYS "
                       "alone and leaves \\AUTOEXEC.BAT as it is",
                       "VELLMORA.CFG:31: neither TAPEBAK.BAT nor TAPEBAK.SYS can be installed: "
                       "choosing TAPEBAK says \"Configuration files not found.\""],
           "lines of another kind: %r" % entries)
    for line in ("GAMES.SYS:1: C:\\DOS\\HIMEM.SYS is not on the drive (DEVICE=)",
                 "GAMES.BAT:9: C:\\MOUSE\\MOUSE.COM is not on the drive (started by LH)",
                 "WIN31.SYS:9: C:\\DOS\\COMMAND.COM is not on the drive (SHELL=)"):
        expect(line in lines, "%r missing from\n%s" % (line, stdout))
    # With the files there, their lines go.
    for name in ("DOS/HIMEM.SYS", "MOUSE/MOUSE.COM", "DOS/COMMAND.COM"):
        make_file = os.path.join(drive, name)
        os.makedirs(os.path.dirname(make_file), exist_ok=True)
        open(make_file, "wb").close()
    _, again, _ = run(opts, ["--check"], boot, drive)
    expect("HIMEM.SYS" not in again and "MOUSE.COM" not in again and "COMMAND.COM" not in again
           and len(again.splitlines()) < len(lines), "with the files there:\n%s" % again)


@without_tmux
def case_list_marks_the_installed_pair(tmux, folder, opts):
    """--list: one entry a line, tab-separated, and "installed" after the pair the drive boots
    now, after each of three installations (DRIVERS installs its .SYS alone)."""
    drive = os.path.join(folder, "drive")
    boot = copy_demo(drive)
    settings = {"VELLMORA_RESTART": "true"}
    for base in ("GAMES", "CLEAN", "DRIVERS"):
        code, _, stderr = run(opts, [base], boot, drive, settings)
        expect(code == 0, "vellmora %s: %d %r" % (base, code, stderr))
        code, stdout, stderr = run(opts, ["--list"], boot, drive)
        rows = [line.split("\t") for line in stdout.splitlines()]
        expect(code == 0 and stderr == "" and len(rows) == 12, "--list: %d %r" % (code, stdout))
        expect(rows[1][:2] == ["GAMES", "Games with EMS (Sound Blaster)"], "row 2: %r" % rows[1])
        marked = [row[0] for row in rows if row[3:] == ["installed"]]
        expect(marked == [base] and all(len(row) in (3, 4) for row in rows),
               "after %s: marked %r" % (base, marked))


@without_tmux
def case_restore_list_names_the_backups_newest_first(tmux, folder, opts):
    """--restore --list: each backup folder, newest first, with the start-up files it holds and
    the installation it was kept for."""
    drive = os.path.join(folder, "drive")
    boot = copy_demo(drive)
    backups = os.path.join(folder, "backups")
    os.mkdir(backups)
    settings = {"VELLMORA_RESTART": "true", "VELLMORA_BACKUP": backups}
    for base in ("GAMES", "CLEAN"):
        code, _, stderr = run(opts, [base], boot, drive, settings)
        expect(code == 0, "vellmora %s: %d %r" % (base, code, stderr))
    code, stdout, stderr = run(opts, ["--restore", "--list"], boot, drive, settings)
    rows = [line.split("\t") for line in stdout.splitlines()]
    folders = sorted(name for name in os.listdir(backups) if name != "journal.txt")
    expect(code == 0 and stderr == "" and sorted(row[0] for row in rows) == folders,
           "--restore --list: %d %r %r, folders %r" % (code, stdout, stderr, folders))
    # The later installation's backup first.
    for row, base in zip(rows, ("CLEAN", "GAMES")):
        expect(row[1] == "\\AUTOEXEC.BAT \\CONFIG.SYS" and
               row[2].startswith("kept before %s was installed (warm) at " % base),
               "the backup kept before %s: %r" % (base, row))
    code, _, stderr = run(opts, ["--restore", "--list"], boot, drive)
    expect(code == 1 and "VELLMORA_BACKUP" in stderr, "without the setting: %d %r" % (code, stderr))


@without_tmux
def case_check_and_list_on_an_image(tmux, folder, opts):
    """--check and --list read a disk image's volume as they read a folder: the demo drive copied
    into a FAT16 image (with mtools) gives the same lines as the folder, and changes nothing."""
    for tool in ("mkfs.fat", "mmd", "mcopy"):
        if shutil.which(tool) is None:
            raise Skipped("%s is not installed (scripts/setup installs it)" % tool)
    drive = os.path.join(folder, "drive")
    boot = copy_demo(drive)
    image = os.path.join(folder, "dos.img")
    mtools = dict(ENV, MTOOLS_SKIP_CHECK="1")
    for args in (["mkfs.fat", "-C", "-F", "16", image, "16384"], ["mmd", "-i", image, "::BOOT"],
                 ["mcopy", "-i", image, "-m"] + [os.path.join(boot, n) for n in os.listdir(boot)]
                 + ["::BOOT/"],
                 ["mcopy", "-i", image, "-m", os.path.join(drive, "AUTOEXEC.BAT"),
                  os.path.join(drive, "CONFIG.SYS"), "::"]):
        subprocess.run(args, capture_output=True, env=mtools, check=True)
    with open(image, "rb") as f:
        before = f.read()
    for args in (["--check"], ["--check", "GAMES"], ["--list"]):
        on_folder = run(opts, args, boot, drive)
        on_image = run(opts, args, folder, image)
        expect(on_image == on_folder and on_folder[1],
               "%s: on the image %r, on the folder %r" % (args, on_image, on_folder))
    with open(image, "rb") as f:
        expect(f.read() == before, "the image changed")

"""Failures explained: each run that fails says on standard error which file, which step and the
host's reason, and what it did to the drive, beside the screen's own texts; the drive's bytes and
dates afterwards are as the lines say."""

import os
import subprocess

from harness import *
from flows import can_mount_privately


OLD_DAY = 760000000  # 1994-01-31, a date no copy made today can give
OLD_PAIR = {"AUTOEXEC.BAT": b"@ECHO OLD\r\n", "CONFIG.SYS": b"FILES=20\r\n"}
GAMES = {"GAMES.BAT": b"@ECHO GAMES\r\n" * 2000, "GAMES.SYS": b"FILES=30\r\n"}
NOTHING_REPLACED = ("vellmora: no start-up file was replaced: \\AUTOEXEC.BAT and \\CONFIG.SYS "
                    "are as they were\n")
NO_WRITE_BIT = "permission denied: the file has no write bit (ATTRIB +R)"


def stage(folder, files, read_only=()):
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (OLD_DAY, OLD_DAY))
    for name in read_only:
        os.chmod(os.path.join(folder, name), 0o444)


def files_of(folder):
    """The files of folder (not below it) with their bytes and modification times."""
    found = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                found[name] = (f.read(), int(os.stat(path).st_mtime))
    return found


def run_on_tmpfs(opts, staged, out, args, mount_then):
    """Runs the program on a tmpfs of the test's own mount namespace, which holds the staged files
    (dates kept) and is then made read-only or full by mount_then, a shell line; the drive's files
    are copied out (dates kept) before the namespace goes. Exit code, stdout and stderr."""
    drive = os.path.join(out, "..", "drive")
    os.makedirs(drive, exist_ok=True)
    script = ('mount -t tmpfs -o size=1m tmpfs "$0" && cp -p "$1"/* "$0" && cd "$0" && %s && '
              '{ VELLMORA_DRIVE="$0" "$3" %s > "$2/stdout" 2> "$2/stderr"; echo $? > "$2/code"; '
              '} && rm -f "$0/FILL" && cp -p "$0"/* "$2/drive/"' % (mount_then, " ".join(args)))
    os.makedirs(os.path.join(out, "drive"))
    subprocess.run(["unshare", "-m", "sh", "-c", script, drive, staged, out, opts.vellmora],
                   stdin=subprocess.DEVNULL, env=ENV, timeout=20, check=True)
    read = lambda name: open(os.path.join(out, name)).read()
    return int(read("code")), read("stdout"), read("stderr")


@without_tmux
def case_failures_explained(tmux, folder, opts):
    """A table of failures: each one's exit code, its lines on standard error, and the drive's
    files, bytes and dates, after it (the pair whole: old, or new where the run installed)."""
    os.mkdir(os.path.join(folder, "probe"))
    privately = can_mount_privately(os.path.join(folder, "probe"))
    cases = (
        # what, files, read-only files, args, tmpfs made (or None), exit, stderr, files changed
        ("a read-only root file", dict(OLD_PAIR, **GAMES), ["CONFIG.SYS"], ["GAMES"], None, 5,
         "vellmora: \\CONFIG.SYS: creating its temporary file: %s\n" % NO_WRITE_BIT
         + NOTHING_REPLACED, {}),
        ("a pair file without its write bit", dict(OLD_PAIR, **GAMES), ["GAMES.BAT"], ["GAMES"],
         None, 0,
         "vellmora: \\AUTOEXEC.BAT was left as it was (GAMES.BAT is there, but it cannot be "
         "opened for reading and writing: %s)\n"
         "vellmora: \\CONFIG.SYS is now a copy of GAMES.SYS (%%(drive)s/GAMES.SYS)\n"
         "vellmora: warm restart: VELLMORA_RESTART runs true\n" % NO_WRITE_BIT,
         {"CONFIG.SYS": GAMES["GAMES.SYS"]}),
        ("a read-only mount", dict(OLD_PAIR, **GAMES), [], ["GAMES"],
         'mount -o remount,ro "$0"', 1,
         "vellmora: looked for GAMES.BAT as %(drive)s/GAMES.BAT: there, but it cannot be opened "
         "for reading and writing: read-only file system\n"
         "vellmora: looked for GAMES.SYS as %(drive)s/GAMES.SYS: there, but it cannot be opened "
         "for reading and writing: read-only file system\n", {}),
        ("a full disk", dict(OLD_PAIR, **GAMES), [], ["GAMES"],
         '{ dd if=/dev/zero of=FILL bs=4096 2>/dev/null; true; }', 101,
         "vellmora: \\AUTOEXEC.BAT: writing its temporary file: no space left on the drive\n"
         + NOTHING_REPLACED, {}),
        ("the catalogue in a folder below", dict(OLD_PAIR, **{"BOOT/VELLMORA.CFG": b"GAMES\r\n"}),
         [], [], None, 1,
         "vellmora: VELLMORA.CFG: not found in %(drive)s\n"
         "vellmora: the folders below it that hold a VELLMORA.CFG: BOOT (run vellmora there: "
         "cd BOOT)\n", {}),
    )
    for n, (what, files, read_only, args, mount_then, code, stderr, changed) in enumerate(cases):
        here = os.path.join(folder, str(n))
        staged = os.path.join(here, "staged")
        os.makedirs(staged)
        stage(staged, files, read_only)
        before = files_of(staged)
        if mount_then is not None:
            if not privately:
                print("%s skipped: no right to mount here" % what)
                continue
            out = os.path.join(here, "out")
            got = run_on_tmpfs(opts, staged, out, args, mount_then)
            drive = os.path.realpath(os.path.join(here, "drive"))
            after = files_of(os.path.join(out, "drive"))
        else:
            result = subprocess.run([opts.vellmora] + args, cwd=staged,
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=10,
                                    env=dict(ENV, VELLMORA_DRIVE=staged, VELLMORA_RESTART="true"))
            got = result.returncode, result.stdout.decode(), result.stderr.decode()
            drive, after = os.path.realpath(staged), files_of(staged)
        expect(got[0] == code, "%s: exit code %d, not %d; stderr %r" % (what, got[0], code,
                                                                         got[2]))
        expect(got[2] == stderr % {"drive": drive},
               "%s: standard error\n%r, not\n%r" % (what, got[2], stderr % {"drive": drive}))
        for name, (data, mtime) in before.items():
            if name in changed:
                expect(after[name][0] == changed[name], "%s: %s is not the new one" % (what, name))
            else:
                expect(after.get(name) == (data, mtime),
                       "%s: %s changed (bytes or date)" % (what, name))
        expect(sorted(after) == sorted(before), "%s: the drive holds %s" % (what, sorted(after)))

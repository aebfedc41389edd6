"""The restart command checked against what will run: values that the shell runs are taken and do
run after the installation; values that would end in 127 once the files were installed are
refused before anything is written."""

import os
import subprocess

from harness import *
from flows import *


OLD_DAY = 760000000  # 1994-01-31, a date no copy made today can give

# What a value that is taken must have run: the program "go", which notes its first argument and
# VELLMORA_RESTART_KIND. A compound value takes no argument behind it.
TAKEN = (
    ("go", "warm warm"),
    ("SDL_VIDEODRIVER=dummy go --fast", "--fast warm"),
    ("env FOO=1 go", "warm warm"),
    ("env -u HOME go", "warm warm"),
    ("nohup go", "warm warm"),
    ("command go", "warm warm"),
    ("exec go", "warm warm"),
    ("nice -n 5 go", "warm warm"),
    ("timeout -s KILL 5 go", "warm warm"),
    ("PATH=OTHER:/usr/bin:/bin only-here", "warm warm"),
    ("true; go", "warm warm"),
    ("true\ngo", "warm warm"),
    ("(cd ~/dos && ./go-here)", " warm"),
    ("{ go; }", " warm"),
    ("f() { go \"$@\"; }; f", "warm warm"),
    ("if true; then go \"$1\"; fi", "warm warm"),
)

# Values that the check of the first word alone passed, which then ended in 127.
REFUSED = (
    ("env FOO=1 missing-cmd", "names missing-cmd, which is neither a command on PATH"),
    ("nohup missing-cmd", "names missing-cmd"),
    ("command missing-cmd", "names missing-cmd"),
    ("exec missing-cmd", "names missing-cmd"),
    ("PATH=/nonexistent ls", "names ls, which is neither a command on the PATH it is given"),
    ("/bin/true; missing-cmd", "names missing-cmd"),
    ("/bin/true\nmissing-cmd", "names missing-cmd"),
    ("alias x=/bin/true; x", "runs x, an alias that it makes itself"),
    ("only-here", "names only-here"),
)


def program(path, mark):
    with open(path, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s %%s\\n' \"${1-}\" \"$VELLMORA_RESTART_KIND\" > '%s'\n" % mark)
    os.chmod(path, 0o755)


@without_tmux
def case_restart_values(tmux, folder, opts):
    """Each value of the table in direct mode on a drive whose files are old: a value taken
    installs the pair and then runs, as the note its program leaves shows; a value refused ends
    with exit code 1 and the reason on one line of standard error, every file of the drive as it
    was, bytes and date."""
    drive, home, bin_dir, other = (os.path.join(folder, name)
                                   for name in ("drive", "home", "bin", "other"))
    for made in (drive, os.path.join(home, "dos"), bin_dir, other):
        os.makedirs(made)
    mark = os.path.join(folder, "ran")
    for path in (os.path.join(bin_dir, "go"), os.path.join(home, "dos", "go-here"),
                 os.path.join(other, "only-here")):
        program(path, mark)
    files = {"AUTOEXEC.BAT": b"@ECHO OLD\r\n", "CONFIG.SYS": b"FILES=20\r\n",
             "GAMES.BAT": b"@ECHO GAMES\r\n", "GAMES.SYS": b"FILES=30\r\n"}
    env = dict(ENV, VELLMORA_DRIVE=drive, HOME=home, PATH=bin_dir + ":/usr/bin:/bin")

    def fresh_drive():
        for name, data in files.items():
            path = os.path.join(drive, name)
            with open(path, "wb") as f:
                f.write(data)
            os.utime(path, (OLD_DAY, OLD_DAY))
        if os.path.exists(mark):
            os.remove(mark)
        return snapshot(drive)

    for value, note in TAKEN:
        value = value.replace("OTHER", other)
        fresh_drive()
        result = subprocess.run([opts.vellmora, "GAMES"], cwd=drive, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=20,
                                env=dict(env, VELLMORA_RESTART=value))
        expect(result.returncode == 0, "%r: exit code %d, %r" % (value, result.returncode,
                                                                result.stderr))
        with open(os.path.join(drive, "AUTOEXEC.BAT"), "rb") as f:
            expect(f.read() == files["GAMES.BAT"], "%r: AUTOEXEC.BAT not installed" % value)
        expect(os.path.exists(mark), "%r did not run: %r" % (value, result.stderr))
        with open(mark) as f:
            ran = f.read()
        expect(ran == note + "\n", "%r ran with %r, not %r" % (value, ran, note))

    for value, message in REFUSED:
        before = fresh_drive()
        code, stderr = run_refused([opts.vellmora, "GAMES"], drive,
                                   dict(env, VELLMORA_RESTART=value))
        expect(code == 1 and stderr.startswith("vellmora: VELLMORA_RESTART ") and
               message in stderr and stderr.count("\n") == 1,
               "%r: %d %r" % (value, code, stderr))
        expect(snapshot(drive) == before, "%r changed the drive" % value)
        expect(not os.path.exists(mark), "%r ran" % value)

"""What the command line gets back for a slip of the user's: a switch that is none, a base name
typed with its extension; and the line that says where the backup went."""

import os
import subprocess

from harness import *
from flows import copy_demo


def run(opts, args, cwd, env):
    result = subprocess.run([opts.vellmora] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                            capture_output=True, env=env, timeout=10)
    return result.returncode, result.stderr.decode()


@without_tmux
def case_slips_are_told(tmux, folder, opts):
    """Each run still does what DOS's rules make of its command line, and says so."""
    drive = os.path.join(folder, "drive")
    boot = copy_demo(drive)
    backups = os.path.join(folder, "backups")
    os.mkdir(backups)
    env = dict(ENV, VELLMORA_DRIVE=drive, VELLMORA_RESTART="true")
    warning = "vellmora: warning: %s is no switch of vellmora's (only /C is, for a cold restart): "
    cases = (
        (["GAMES", "/X"], {}, 0, warning % "/X" + "it was ignored\n"),
        (["GAMES", "C"], {}, 0, warning % "C" + "it was ignored\n"),
        (["GAMES", "--check"], {}, 0,
         warning % "--check" + "it was ignored (options go before the base name)\n"),
        (["/X"], {}, 1, warning % "/X" + "it was taken as a base name\n"),
        (["CLEAN.BAT"], {}, 1, "vellmora: hint: the base name is CLEAN, without .BAT "
                               "(vellmora CLEAN)\n"),
        (["clean.sys"], {}, 1, "vellmora: hint: the base name is clean, without .sys "
                               "(vellmora clean)\n"),
        (["GAMES"], {"VELLMORA_BACKUP": backups}, 0,
         "vellmora: the old start-up files are in %s/" % backups),
    )
    for args, settings, code, line in cases:
        got_code, stderr = run(opts, args, boot, dict(env, **settings))
        expect(got_code == code and line in stderr,
               "%s: exit code %d, standard error %r" % (args, got_code, stderr))
    made = [name for name in os.listdir(backups) if name != "journal.txt"]
    expect(len(made) == 1 and "are in %s/%s\n" % (backups, made[0]) in stderr,
           "the backup's folder: %r in %r" % (made, stderr))
    # Without a slip, no warning and no hint.
    _, stderr = run(opts, ["GAMES", "/c"], boot, env)
    expect("warning" not in stderr and "hint" not in stderr, "a plain run: %r" % stderr)

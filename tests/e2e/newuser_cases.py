"""What a new user reads on standard error beside the screen's own texts, the help asked for the
DOS way, and restart commands refused before the drive changes."""

import os
import signal
import subprocess

from harness import *
from flows import *


OLD_DAY = 760000000  # 1994-01-31, a date no copy made today can give


def run(opts, args, cwd, env):
    result = subprocess.run([opts.vellmora] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                            capture_output=True, env=env, timeout=10)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


def write(folder, files):
    for name, data in files.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (OLD_DAY, OLD_DAY))


@without_tmux
def case_not_found_names_the_files(tmux, drive, opts):
    """A configuration whose files are not found: the screen's text as it always was, and on
    standard error each DOS name looked for with its host path and why it was not taken."""
    drive = os.path.realpath(drive)
    boot = os.path.join(drive, "BOOT")
    os.mkdir(boot)
    write(boot, {"LOCKED.SYS": b"FILES=30\r\n"})
    os.chmod(os.path.join(boot, "LOCKED.SYS"), 0o444)  # read-only, as DOS's attribute
    env = dict(ENV, VELLMORA_DRIVE=drive)
    for base, sys_found in (("NOSUCH", "not there"),
                            ("LOCKED", "there, but it cannot be opened for reading and writing: "
                                      "permission denied: the file has no write bit (ATTRIB +R)")):
        code, stdout, stderr = run(opts, [base], boot, env)
        expect(code == 1 and stdout.split("\n")[5:] == ["Configuration files not found.", ""],
               "%s: exit code %d, standard output %r" % (base, code, stdout))
        expect(stderr == "vellmora: looked for %s.BAT as %s/%s.BAT: not there\n"
                         "vellmora: looked for %s.SYS as %s/%s.SYS: %s\n"
                         % (base, boot, base, base, boot, base, sys_found),
               "%s: standard error %r" % (base, stderr))
    # A base name with a folder is looked for there.
    code, _, stderr = run(opts, ["BOOT\\NOSUCH"], drive, env)
    expect(code == 1 and "looked for BOOT\\NOSUCH.BAT as %s/NOSUCH.BAT: not there\n" % boot
           in stderr, "BOOT\\NOSUCH: %d %r" % (code, stderr))


@without_tmux
def case_install_says_what_and_next(tmux, drive, opts):
    """After an installation: which start-up file now copies which file from where, the restart
    asked for, and without VELLMORA_RESTART what to do now: start the emulator on a plain folder,
    unmount a drive that is a mount point. With the setting, which command restarts."""
    drive = os.path.realpath(drive)
    write(drive, {"GAMES.BAT": b"@ECHO GAMES\r\n", "GAMES.SYS": b"FILES=30\r\n",
                  "ONE.SYS": b"FILES=20\r\n"})
    env = dict(ENV, VELLMORA_DRIVE=drive)
    code, stdout, stderr = run(opts, ["GAMES"], drive, env)
    expect((code, stdout, stderr) == (0, "",
           "vellmora: \\AUTOEXEC.BAT is now a copy of GAMES.BAT (%s/GAMES.BAT)\n"
           "vellmora: \\CONFIG.SYS is now a copy of GAMES.SYS (%s/GAMES.SYS)\n"
           "vellmora: warm restart\n"
           "vellmora: next: start the emulator on %s again (VELLMORA_RESTART can do it: "
           "vellmora-dosbox starts DOSBox)\n" % (drive, drive, drive)),
           "GAMES: %r" % ((code, stdout, stderr),))
    code, stdout, stderr = run(opts, ["ONE", "/C"], drive,
                               dict(env, VELLMORA_RESTART="printf 'restart %s\\n'"))
    expect((code, stdout, stderr) == (0, "restart cold\n",
           "vellmora: \\AUTOEXEC.BAT was left as it was (no ONE.BAT)\n"
           "vellmora: \\CONFIG.SYS is now a copy of ONE.SYS (%s/ONE.SYS)\n"
           "vellmora: cold restart: VELLMORA_RESTART runs printf 'restart %%s\\n'\n" % drive),
           "ONE /C with a restart command: %r" % ((code, stdout, stderr),))

    card = os.path.join(drive, "CARD")
    os.mkdir(card)
    if not can_mount_privately(card):
        print("SKIPPED in part: no mount namespace here for a drive that is a mount point")
        return
    result = run_games_on_mounted_drive(card, opts, {})
    expect(result.returncode == 0 and result.stderr.decode().endswith(
        "vellmora: warm restart\nvellmora: next: unmount the drive (umount %s), put it back in "
        "the PC and start the PC\n" % card), "a mounted drive: %r" % result)


def case_break_says_nothing_replaced(tmux, drive, opts):
    """Ctrl-Break (SIGINT) during a copy, the first or the second: the pair goes in whole or not at
    all, so nothing was replaced, and standard error says so."""
    message = "vellmora: Ctrl-Break: no start-up file was replaced\n"
    for long_one in ("GAMES.BAT", "GAMES.SYS"):
        for name in os.listdir(drive):
            os.remove(os.path.join(drive, name))
        write(drive, {"AUTOEXEC.BAT": b"@ECHO OLD\r\n", "CONFIG.SYS": b"FILES=20\r\n",
                      "GAMES.BAT": b"@ECHO GAMES\r\n", "GAMES.SYS": b"FILES=30\r\n"})
        with open(os.path.join(drive, long_one), "wb") as f:
            f.truncate(400 << 20)  # a hole: seconds to copy, nothing on the disk
        tmux.start(wrapped(opts.vellmora, "GAMES 2> stderr.txt"), drive,
                   {"VELLMORA_DRIVE": drive, "VELLMORA_RESTART": "echo restart"})
        os.kill(wait_copy(tmux, os.path.join(os.path.realpath(drive), long_one)), signal.SIGINT)
        expect(tmux.wait_wrapped_end(drive) == "255", "exit code after Ctrl-Break")
        tmux.stop()
        with open(os.path.join(drive, "stderr.txt")) as f:
            stderr = f.read()
        expect(stderr == message, "Ctrl-Break during %s: standard error %r" % (long_one, stderr))
        with open(os.path.join(drive, "AUTOEXEC.BAT"), "rb") as f:
            expect(f.read() == b"@ECHO OLD\r\n", "Ctrl-Break during %s: AUTOEXEC.BAT" % long_one)
        with open(os.path.join(drive, "CONFIG.SYS"), "rb") as f:
            expect(f.read() == b"FILES=20\r\n", "Ctrl-Break during %s: CONFIG.SYS" % long_one)


@without_tmux
def case_slash_question_is_help(tmux, drive, opts):
    """"/?" prints the help as --help does, anywhere, touching nothing; "-h" stays a base name."""
    outside = {k: v for k, v in ENV.items() if k != "VELLMORA_DRIVE"}
    help_text = run(opts, ["--help"], drive, outside)
    expect(help_text[0] == 0 and help_text[1].startswith("Usage: vellmora") and
           " /? " in help_text[1], "--help: %r" % (help_text,))
    expect(run(opts, ["/?"], drive, outside) == help_text, "/? differs from --help")
    expect(os.listdir(drive) == [], "/? wrote %r" % os.listdir(drive))
    code, stdout, stderr = run(opts, ["-h"], drive, dict(ENV, VELLMORA_DRIVE=drive))
    expect(code == 1 and "Configuration files not found." in stdout and
           "looked for -h.BAT" in stderr, "-h: %r" % ((code, stdout, stderr),))


@without_tmux
def case_restart_refused_drive_untouched(tmux, drive, opts):
    """A restart command that cannot run (a missing program, a name on no PATH, a file that is no
    program, a line the shell cannot read, a last redirection): refused at the start with exit
    code 1 and a message, in direct mode and for the menu, the drive's files as they were, bytes
    and dates."""
    write(drive, {"AUTOEXEC.BAT": b"@ECHO OLD\r\n", "CONFIG.SYS": b"FILES=20\r\n",
                  "GAMES.BAT": b"@ECHO GAMES\r\n", "GAMES.SYS": b"FILES=30\r\n",
                  "VELLMORA.CFG": b"GAMES\r\nGames\r\nWith EMS.\r\n", "NOTES.TXT": b"notes\r\n"})
    before = snapshot(drive)
    values = (("/nonexistent/cmd", "VELLMORA_RESTART names /nonexistent/cmd, which cannot run"),
              ("nosuch-restart-cmd warm", "which is neither a command on PATH nor a shell builtin"),
              ("./NOTES.TXT", "which is no file that can be run"),
              ("echo $(date", "leaves a substitution"),
              ("echo `date", "leaves a substitution"),
              ("./restart.sh 2>", "ends in a redirection"))
    for value, message in values:
        for args in (["GAMES"], []):
            code, stderr = run_refused([opts.vellmora] + args, drive,
                                       dict(ENV, VELLMORA_DRIVE=drive, VELLMORA_RESTART=value))
            expect(code == 1 and stderr.startswith("vellmora: ") and message in stderr and
                   stderr.count("\n") == 1, "%r %s: %d %r" % (value, args, code, stderr))
            expect(snapshot(drive) == before, "%r %s changed the drive" % (value, args))


@without_tmux
def case_dosbox_check_before_install(tmux, folder, opts):
    """With vellmora-dosbox as the restart the program runs `vellmora-dosbox --check` before it
    writes anything: without a display, without DOSBox and with a configuration file that is not
    there, the start is refused with exit code 1, the check's own line and the program's on
    standard error, DOSBox not started and the drive's files as they were (bytes and dates); with
    all of them in place the installation goes on into DOSBox."""
    bin_dir = install(opts, folder)
    stand_in = stand_in_dosbox(folder)
    started = os.path.join(stand_in, "dosbox.started")
    empty = os.path.join(folder, "empty")
    os.mkdir(empty)
    drive = os.path.join(folder, "drive")
    os.mkdir(drive)
    write(drive, {"AUTOEXEC.BAT": b"@ECHO OLD\r\n", "CONFIG.SYS": b"FILES=20\r\n",
                  "GAMES.BAT": b"@ECHO GAMES\r\n", "GAMES.SYS": b"FILES=30\r\n"})
    before = snapshot(drive)
    ready = {"VELLMORA_DRIVE": drive, "VELLMORA_RESTART": "vellmora-dosbox",
             "PATH": "%s:%s:/usr/bin:/bin" % (stand_in, bin_dir), "SDL_VIDEODRIVER": "dummy",
             "DISPLAY": "", "WAYLAND_DISPLAY": "", "VELLMORA_DOSBOX_CONF": ""}
    refused = "vellmora: VELLMORA_RESTART cannot start DOSBox: vellmora-dosbox --check ended with " \
              "status 2\n"
    for what, settings, message in (
            ("without a display", {"SDL_VIDEODRIVER": ""}, "no display for DOSBox"),
            ("without DOSBox", {"PATH": "%s:%s" % (bin_dir, empty)}, "DOSBox is not installed"),
            ("with a bad configuration", {"VELLMORA_DOSBOX_CONF": "/nope/dosbox.conf"},
             "VELLMORA_DOSBOX_CONF names no file: /nope/dosbox.conf")):
        code, stdout, stderr = run(opts, ["GAMES"], drive, dict(ENV, **dict(ready, **settings)))
        lines = stderr.split("\n")
        expect(code == 1 and stdout == "" and lines[0].startswith("vellmora-dosbox: " + message)
               and "\n".join(lines[1:]) == refused, "%s: %d %r" % (what, code, stderr))
        expect(snapshot(drive) == before, "%s: the drive changed" % what)
        expect(not os.path.exists(started), "%s: DOSBox was started" % what)
    code, _, stderr = run(opts, ["GAMES"], drive, dict(ENV, **ready))
    expect(code == 0 and os.path.exists(started), "all in place: %d %r" % (code, stderr))
    with open(os.path.join(drive, "AUTOEXEC.BAT"), "rb") as f:
        expect(f.read() == b"@ECHO GAMES\r\n", "all in place: AUTOEXEC.BAT not installed")

"""What the program answers or refuses before anything is installed: --help, --version and unknown
options, a terminal too small, a restart command or drive it cannot use, a current folder it cannot
reach; and the drive the restart command is given."""

import os
import re
import shutil
import subprocess

from harness import *
from flows import *


def case_small_terminal(tmux, drive, opts):
    """A terminal smaller than 80 x 24 is refused with a message, the terminal left alone."""
    tmux.start(wrapped(opts.vellmora, "NOSUCH"), drive, {"VELLMORA_DRIVE": drive}, size=(79, 30))
    tmux.wait("the message", lambda: "the terminal is 79x30; it needs at least 80 columns and 24 rows" in tmux.text())
    expect(tmux.wait_wrapped_end(drive) == "1", "exit code for a small terminal")


def mount_point(path):
    """The mount point that holds path, from mountinfo (bind mounts count)."""
    points = []
    with open("/proc/self/mountinfo") as f:
        for line in f:
            point = re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), line.split()[4])
            if path == point or path.startswith(point.rstrip("/") + "/"):
                points.append(point)
    return max(points, key=len)


@without_tmux
def case_start_refused(tmux, drive, opts):
    """A restart command that would lose its argument, a drive that is the host's own file system,
    or a current folder that cannot be reached: each ends the program at once with a message that
    says what to change, exit code 1, before anything is installed."""
    for name, data in (("GAMES.BAT", b"@ECHO GAMES\r\n"), ("AUTOEXEC.BAT", b"@ECHO OLD\r\n")):
        with open(os.path.join(drive, name), "wb") as f:
            f.write(data)
    listing = sorted(os.listdir(drive))

    def expect_refused(what, code_and_message, message):
        code, stderr = code_and_message
        expect(code == 1, "%s: exit code %d, stderr %r" % (what, code, stderr))
        expect(stderr.startswith("vellmora: ") and message in stderr, "%s: %r" % (what, stderr))
        with open(os.path.join(drive, "AUTOEXEC.BAT"), "rb") as f:
            expect(f.read() == b"@ECHO OLD\r\n", "%s: AUTOEXEC.BAT changed" % what)
        expect(sorted(os.listdir(drive)) == listing, "%s: files %r" % (what, os.listdir(drive)))

    for value in ("printf 'restart %s\\n';", "echo &", "echo #", "echo\n", "   "):
        expect_refused("VELLMORA_RESTART=%r" % value,
                       run_refused([opts.vellmora, "GAMES"], drive,
                                   dict(ENV, VELLMORA_DRIVE=drive, VELLMORA_RESTART=value)),
                       "VELLMORA_RESTART ")

    plain = {k: v for k, v in ENV.items() if k != "VELLMORA_DRIVE"}
    host = mount_point(os.path.realpath(drive))
    if not any(os.path.exists(os.path.join(host, n)) for n in ("AUTOEXEC.BAT", "CONFIG.SYS")):
        expect_refused("without VELLMORA_DRIVE on " + host,
                       run_refused([opts.vellmora, "GAMES"], drive, plain), "set VELLMORA_DRIVE")

    def enter_removed():
        gone = os.path.join(drive, "GONE")
        os.mkdir(gone)
        os.chdir(gone)
        os.rmdir(gone)

    def enter_deep():  # more than PATH_MAX below the drive
        for _ in range(25):
            os.mkdir("D" * 200)
            os.chdir("D" * 200)

    for what, enter in (("removed", enter_removed), ("too deep", enter_deep)):
        for env in (plain, dict(ENV, VELLMORA_DRIVE=drive)):
            result = run_refused([opts.vellmora, "GAMES"], drive, env, enter)
            shutil.rmtree(os.path.join(drive, "D" * 200), ignore_errors=True)
            expect_refused("a current folder %s" % what, result,
                           "the current folder cannot be reached")

    # A card unmounted lazily while the current folder is on it, in a mount namespace of the
    # test's own where the host allows one.
    card = os.path.join(drive, "CARD")
    os.mkdir(card)
    if not can_mount_privately(card):
        os.rmdir(card)
        print("SKIPPED in part: no mount namespace here for a card unmounted lazily")
        return
    script = 'mount -t tmpfs tmpfs "$0" && cd "$0" && umount -l "$0" && exec "$1" GAMES'
    results = [run_refused(["unshare", "-m", "sh", "-c", script, card, opts.vellmora], drive, env)
               for env in (plain, dict(ENV, VELLMORA_DRIVE=drive))]
    os.rmdir(card)
    for result in results:
        expect_refused("a current folder on a card unmounted lazily", result,
                       "the current folder cannot be reached")


def case_restart_drive(tmux, drive, opts):
    """The restart command finds the drive in VELLMORA_DRIVE as the folder's own path: when the
    setting named it through a link and relative to the current folder, and when the program found
    the drive itself (a mount point holding AUTOEXEC.BAT, in a mount namespace of the test's own
    where the host allows one), so that vellmora-dosbox works without the setting."""
    restart = "printf 'restart %s %s\\n' \"$VELLMORA_DRIVE\""
    for name, data in (("AUTOEXEC.BAT", b"@ECHO OLD\r\n"), ("GAMES.BAT", b"@ECHO GAMES\r\n")):
        with open(os.path.join(drive, name), "wb") as f:
            f.write(data)
    os.symlink(".", os.path.join(drive, "self"))
    env = dict(ENV, VELLMORA_DRIVE="self", VELLMORA_RESTART=restart)
    result = subprocess.run([opts.vellmora, "GAMES"], cwd=drive, stdin=subprocess.DEVNULL,
                            capture_output=True, env=env, timeout=10)
    expect((result.returncode, result.stdout.decode()) ==
           (0, "restart %s warm\n" % os.path.realpath(drive)), "through a link: %r" % result)

    card = os.path.join(drive, "card")
    os.mkdir(card)
    if not can_mount_privately(card):
        print("SKIPPED in part: no mount namespace here for a drive the program finds itself")
        return
    result = run_games_on_mounted_drive(card, opts, {"VELLMORA_RESTART": restart})
    expect((result.returncode, result.stdout.decode()) ==
           (0, "restart %s warm\n" % os.path.realpath(card)), "a drive found by the program: %r" % result)


def case_host_options(tmux, drive, opts):
    """--help and --version print to standard output and end with 0, also where the drive would be
    refused, and touch neither the screen nor the folder; other words with two dashes are refused,
    and a backup folder that is not there is refused at the start."""
    outside = {k: v for k, v in ENV.items() if k not in ("VELLMORA_DRIVE", "VELLMORA_BACKUP")}
    for args, stdout in ((["--help"], r"Usage: vellmora \[/C\] .*\nSee vellmora\(1\)\.\n\Z"),
                         (["--version"], r"vellmora \d+\.\d+\n\Z")):
        result = subprocess.run([opts.vellmora] + args, cwd=drive, stdin=subprocess.DEVNULL,
                                capture_output=True, env=outside, timeout=10)
        out = result.stdout.decode()
        expect(result.returncode == 0 and result.stderr == b"" and re.match(stdout, out, re.S),
               "%s: %r" % (args, result))
        expect(os.listdir(drive) == [], "%s wrote %r" % (args, os.listdir(drive)))
    with open(os.path.join(drive, "AUTOEXEC.BAT"), "wb") as f:
        f.write(b"@ECHO OLD\r\n")
    for args, message in ((["--hepl"], "vellmora: unknown option --hepl (see vellmora --help)\n"),
                          (["--version", "x"], "vellmora: too many arguments for --version "),
                          (["--restore", "a", "b"], "vellmora: too many arguments for --restore "),
                          (["GAMES"], "vellmora: VELLMORA_BACKUP names no folder: " + drive + "/gone")):
        code, stderr = run_refused([opts.vellmora] + args, drive,
                                   dict(ENV, VELLMORA_DRIVE=drive, VELLMORA_BACKUP=drive + "/gone"))
        expect(code == 1 and stderr.startswith(message), "%s: %d %r" % (args, code, stderr))
    expect(sorted(os.listdir(drive)) == ["AUTOEXEC.BAT"], "files: %r" % os.listdir(drive))

    # In a terminal: the usage stands below the shell's own lines, the terminal as it was.
    tmux.start("echo before; " + wrapped(opts.vellmora, "--help"), drive)
    wait_file(tmux, os.path.join(drive, "tty.after"))
    text = tmux.text().split("\n")
    expect(text[0] == "before" and text[1].startswith("Usage: vellmora"), "screen: %r" % text[:3])
    expect(tmux.wait_wrapped_end(drive) == "0", "exit code of --help")

"""The flows the cases share: the demo drive copied and the menu started on it, where the menu
and the editor stand, the program run where it must refuse to start, the program installed as
`cmake --install` lays it out, and the restart command run beside a stand-in DOSBox."""

import os
import shutil
import subprocess

from harness import ENV, ROWS, Failure, Output, expect, row_text, wrapped


DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "demo")
MENU_TOP = 8  # the frame's top row; the first entry stands on row 9


def copy_demo(drive):
    """The demo drive in the test's folder; the program runs in its BOOT folder."""
    shutil.copytree(DEMO, drive, dirs_exist_ok=True)
    return os.path.join(drive, "BOOT")


def description(tmux):
    return row_text(tmux.screen(), ROWS)


def wait_description(tmux, text):
    tmux.wait("the description %r" % text, lambda: description(tmux) == text)


def start_menu(tmux, drive, opts):
    """The program on a copy of the demo drive, its output piped from the first byte on; returns
    the BOOT folder and the output once the menu stands."""
    boot = copy_demo(drive)
    tmux.start("stty -echo; read go; stty echo; " + wrapped(opts.vellmora), boot,
               {"VELLMORA_DRIVE": drive, "VELLMORA_RESTART": "printf 'restart %s\\n'"})
    output = Output(tmux, drive)
    tmux.keys("Enter")
    wait_description(tmux, CLEAN)
    output.settled()
    return boot, output


# The demo drive's first two descriptions.
CLEAN = "Plain DOS 6.22: no drivers, no TSRs. For troubleshooting and BIOS updates."
GAMES = "HIMEM + EMM386 with 4 MB EMS, SB16 on A220 I5 D1, mouse, SMARTDRV 1 MB."


def status_line(tmux):
    return row_text(tmux.screen(), 1)


def wait_row(tmux, row, text):
    tmux.wait("row %d to read %r" % (row, text), lambda: row_text(tmux.screen(), row) == text)


def wait_copy(tmux, source):
    """Waits until a process in the pane has source open (the copy has started); its pid."""
    def copying():
        for pid in tmux.children():
            try:
                if any(os.readlink("/proc/%d/fd/%s" % (pid, fd)) == source
                       for fd in os.listdir("/proc/%d/fd" % pid)):
                    return pid
            except OSError:
                pass
        return None
    return tmux.wait("the copy of %s to start" % os.path.basename(source), copying)


def run_refused(args, cwd, env, preexec_fn=None):
    """Runs the program where it must refuse to start: its exit code and standard error."""
    try:
        result = subprocess.run([args[0]] + args[1:], cwd=cwd, stdin=subprocess.DEVNULL,
                                capture_output=True, env=env, timeout=10, preexec_fn=preexec_fn)
    except subprocess.TimeoutExpired:
        raise Failure("%r in %s did not end" % (args, cwd))
    return result.returncode, result.stderr.decode()


def can_mount_privately(folder):
    """Whether a tmpfs can be mounted on folder in a mount namespace of the test's own (it needs
    the right to mount, as CI has it)."""
    probe = ["unshare", "-m", "sh", "-c", 'mount -t tmpfs tmpfs "$0"', folder]
    try:
        return subprocess.run(probe, capture_output=True, timeout=10).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def run_games_on_mounted_drive(card, opts, settings):
    """Runs `vellmora GAMES` without VELLMORA_DRIVE on a drive that is a mount point: a tmpfs on
    card, in a mount namespace of the test's own, holding GAMES.BAT and AUTOEXEC.BAT."""
    script = ('mount -t tmpfs tmpfs "$0" && cd "$0" && printf "@ECHO GAMES\\r\\n" > GAMES.BAT && '
              'printf "@ECHO OLD\\r\\n" > AUTOEXEC.BAT && exec "$1" GAMES')
    env = dict({k: v for k, v in ENV.items() if k != "VELLMORA_DRIVE"}, **settings)
    return subprocess.run(["unshare", "-m", "sh", "-c", script, card, opts.vellmora],
                          stdin=subprocess.DEVNULL, capture_output=True, env=env, timeout=10)



def install(opts, folder):
    """The program as `cmake --install` lays it out; its bin folder."""
    prefix = os.path.join(folder, "installed")
    result = subprocess.run([opts.cmake, "--install", opts.build_dir, "--prefix", prefix],
                            capture_output=True, text=True)
    expect(result.returncode == 0, "cmake --install: %s" % result.stderr)
    return os.path.join(prefix, "bin")


def joined_text(tmux):
    return tmux.cmd("capture-pane", "-p", "-J", "-S", "-", "-t", tmux.target)


def stand_in_dosbox(folder):
    """A folder for PATH whose dosbox notes being started: it leaves dosbox.started there."""
    stand_in = os.path.join(folder, "stand-in")
    os.mkdir(stand_in)
    with open(os.path.join(stand_in, "dosbox"), "w") as f:
        f.write("#!/bin/sh\ntouch \"$0.started\"\n")
    os.chmod(os.path.join(stand_in, "dosbox"), 0o755)
    return stand_in


DOSBOX_USAGE = "usage: vellmora-dosbox warm|cold|--check (the restart that Vellmora asks for)"


def expect_dosbox_outcome(command, args, settings, cwd, env, stand_in, status, message):
    """Runs vellmora-dosbox with args: the status, nothing on standard output, the message as the
    one line on standard error (none for ""; one that begins "vellmora: " is the program's own, as
    it reaches the user unchanged), and the stand-in DOSBox not started."""
    result = subprocess.run([command, *args], cwd=cwd, env=env, capture_output=True, text=True)
    own = message.startswith("vellmora: ")
    expected = "%s%s\n" % ("" if own else "vellmora-dosbox: ", message) if message else ""
    expect((result.returncode, result.stdout, result.stderr) == (status, "", expected),
           "%s with %s: status %d, %r" % (args, settings, result.returncode, result.stderr))
    expect(not os.path.exists(os.path.join(stand_in, "dosbox.started")),
           "DOSBox was started for %s with %s" % (args, settings))

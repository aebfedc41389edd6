"""Direct mode (a configuration named on the command line): the blue screen and the result that
stays on the terminal, the restart it ends in, no terminal at all, and a copy that fails or is
broken off half-way."""

import os
import re
import shlex
import signal
import subprocess

from harness import *
from flows import *


BANNER_ROW_5_END = "Enterprises."


def case_blue_screen(tmux, drive, opts):
    """Direct mode with a configuration whose files are missing: the blue screen, the banner on
    rows 1-5, the message on row 6 in white on blue. (Without the terminal's alternate screen the
    program's last frame stays in view.)"""
    tmux.start(shlex.quote(opts.vellmora) + " NOSUCH", drive, {"VELLMORA_DRIVE": drive},
               alternate_screen=False)
    tmux.wait_dead()
    rows = tmux.screen()
    expect(row_text(rows, 6) == "Configuration files not found.", "row 6: %r" % row_text(rows, 6))
    # capture-pane gives the cells written; the blanks that the program erased to the row's end
    # are not in its output, and a blank erased inside a row shows only its background.
    for row in range(1, 7):
        for col, cell in enumerate(rows[row - 1][:80]):
            if cell.ch == " ":
                expect(cell.bg is not None and ansi_to_dos(cell.bg) == 1,
                       "row %d column %d is a blank on %r, not on blue" % (row, col + 1, cell.bg))
            else:
                expect(cell.attr() == 0x1F, "row %d column %d has attribute %r, not 1F"
                       % (row, col + 1, cell.attr()))
    expect(row_text(rows, 5).endswith(BANNER_ROW_5_END), "row 5: %r" % row_text(rows, 5))
    expect("\u2550" in row_text(rows, 2), "row 2 holds no line-drawing glyphs: %r" % row_text(rows, 2))


def case_direct_result(tmux, drive, opts):
    """Direct mode's result stays readable and the terminal is as it was."""
    tmux.start(wrapped(opts.vellmora, "NOSUCH"), drive, {"VELLMORA_DRIVE": drive})
    wait_file(tmux, os.path.join(drive, "tty.after"))
    text = tmux.text().split("\n")
    expect(text[5] == "Configuration files not found.", "row 6 after the end: %r" % text[5])
    expect(text[4].rstrip().endswith(BANNER_ROW_5_END), "row 5 after the end: %r" % text[4])
    expect(text[6].startswith("vellmora: looked for NOSUCH.BAT as "), "row 7 after the end: %r" % text[6])
    expect(tmux.wait_wrapped_end(drive) == "1", "exit code")


def case_install_restart(tmux, drive, opts):
    """An installation in direct mode ends in VELLMORA_RESTART with "warm" or "cold"."""
    for name, data in (("GAMES.BAT", b"@ECHO OFF\r\nPATH C:\\DOS\r\n\x1a"),
                       ("GAMES.SYS", b"DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=30\r\n")):
        with open(os.path.join(drive, name), "wb") as f:
            f.write(data)
    restart = "printf 'restart %s|%s\\n' ok"  # the value carries an argument of its own
    for args, kind in (("GAMES", "warm"), ("GAMES /c", "cold")):
        tmux.start(wrapped(opts.vellmora, args), drive,
                   {"VELLMORA_DRIVE": drive, "VELLMORA_RESTART": restart})
        tmux.wait("the restart command's line", lambda: "restart ok|%s" % kind in tmux.text())
        expect(tmux.wait_wrapped_end(drive) == "0", "exit code of the restart command")
        with open(os.path.join(drive, "AUTOEXEC.BAT"), "rb") as f:
            expect(f.read() == b"@ECHO OFF\r\nPATH C:\\DOS\r\n", "AUTOEXEC.BAT")
        with open(os.path.join(drive, "CONFIG.SYS"), "rb") as f:
            expect(f.read() == b"DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=30\r\n", "CONFIG.SYS")
        tmux.stop()


@without_tmux
def case_no_terminal(tmux, drive, opts):
    """Without a terminal direct mode still works and prints its result; the restart line goes to
    standard error."""
    result = subprocess.run([opts.vellmora, "NOSUCH"], cwd=drive, stdin=subprocess.DEVNULL,
                            capture_output=True, env=dict(ENV, VELLMORA_DRIVE=drive))
    expect(result.returncode == 1, "exit code %d" % result.returncode)
    lines = result.stdout.decode().split("\n")
    expect(lines[5] == "Configuration files not found." and lines[6] == "" and len(lines) == 7,
           "output: %r" % result.stdout)
    with open(os.path.join(drive, "ONE.SYS"), "wb") as f:
        f.write(b"FILES=20\r\n")
    result = subprocess.run([opts.vellmora, "ONE", "/C"], cwd=drive, stdin=subprocess.DEVNULL,
                            capture_output=True, env=dict(ENV, VELLMORA_DRIVE=drive))
    expect(result.returncode == 0 and b"\nvellmora: cold restart\n" in result.stderr and
           result.stdout == b"", "restart without a terminal: %r" % (result,))


def case_file_size_limit(tmux, drive, opts):
    """Past the file-size limit (ulimit -f) a copy fails as on a full disk: run-time error 101,
    the old start-up file whole, no temporary file left, the terminal put back."""
    with open(os.path.join(drive, "BIG.BAT"), "wb") as f:
        f.write(b"REM " + b"x" * 200000 + b"\r\n")
    with open(os.path.join(drive, "AUTOEXEC.BAT"), "wb") as f:
        f.write(b"@ECHO OLD\r\n")
    tmux.start("ulimit -f 64; " + wrapped(opts.vellmora, "BIG"), drive, {"VELLMORA_DRIVE": drive})
    code = tmux.wait_wrapped_end(drive)
    expect(code == "101", "exit code %s past the file-size limit" % code)
    expect(re.search(r"^Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\.$", tmux.text(), re.M),
           "no run-time error 101 shown:\n" + tmux.text())
    with open(os.path.join(drive, "AUTOEXEC.BAT"), "rb") as f:
        expect(f.read() == b"@ECHO OLD\r\n", "AUTOEXEC.BAT changed")
    names = sorted(os.listdir(drive))
    expect(names == ["AUTOEXEC.BAT", "BIG.BAT", "exit.code", "tty.before"], "files: %r" % names)


def case_break_during_copy(tmux, drive, opts):
    """Ctrl-Break (SIGINT) in the middle of a long copy: the copy stops at the next DOS call with
    exit code 255 and no restart, the old start-up file whole, no temporary file left, the
    terminal put back."""
    with open(os.path.join(drive, "AUTOEXEC.BAT"), "wb") as f:
        f.write(b"@ECHO OLD\r\n")
    with open(os.path.join(drive, "GAMES.BAT"), "wb") as f:
        f.truncate(400 << 20)  # a hole: seconds to copy, nothing on the disk
    tmux.start(wrapped(opts.vellmora, "GAMES"), drive,
               {"VELLMORA_DRIVE": drive, "VELLMORA_RESTART": "echo restart"})
    os.kill(wait_copy(tmux, os.path.join(os.path.realpath(drive), "GAMES.BAT")), signal.SIGINT)
    code = tmux.wait_wrapped_end(drive)
    expect(code == "255", "exit code %s after Ctrl-Break during the copy" % code)
    expect("restart" not in tmux.text(), "the restart ran:\n" + tmux.text())
    with open(os.path.join(drive, "AUTOEXEC.BAT"), "rb") as f:
        expect(f.read() == b"@ECHO OLD\r\n", "AUTOEXEC.BAT changed")
    names = sorted(os.listdir(drive))
    expect(names == ["AUTOEXEC.BAT", "GAMES.BAT", "exit.code", "tty.before"], "files: %r" % names)

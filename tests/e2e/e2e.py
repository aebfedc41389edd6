#!/usr/bin/env python3
"""End-to-end tests: the built programs in a real terminal (tmux, on a server of their own).

Run one case:  e2e.py CASE --vellmora PATH --keyshow PATH
The terminal, the screen as cells and the shared checks are in harness.py; this file holds the
cases and the helpers they share with the topic files beside it (`from e2e import *` gives both).
Exit code 77 means skipped (no tmux, or for the boot cases no DOSBox).
"""

import argparse
import importlib
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from harness import *  # noqa: F401,F403 (the topic files take the harness from here too)


# --- Cases ----------------------------------------------------------------------------------------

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


def start_keyshow(tmux, drive, opts, shell_prefix=""):
    tmux.start(shell_prefix + wrapped(opts.keyshow), drive)
    tmux.wait("keyshow", lambda: row_text(tmux.screen(), 1).startswith("keyshow"))
    tmux.wait("the mouse reports", lambda: tmux.info("#{mouse_any_flag}") == "1")


class KeyLog:
    """The key lines of keyshow, counted: each key sent must appear as the next line."""

    def __init__(self, tmux):
        self.tmux, self.count = tmux, 0

    def expect(self, words, send):
        send()
        for word in words:
            self.count += 1
            line = "%04d %s" % (self.count, word)
            self.tmux.wait("key line %r" % line,
                           lambda: any(row_text(self.tmux.screen(), r).startswith(line)
                                       for r in range(3, ROWS)))

    def keys(self, names, words):
        self.expect(words, lambda: self.tmux.keys(*names))


def case_keys(tmux, drive, opts):
    """Keys by name reach the program as their BIOS words: the editor's exit keys, Ctrl-K and
    Ctrl-Q sequences, the keys of the two default tables, and the terminal's signal and
    flow-control keys as DOS keys."""
    start_keyshow(tmux, drive, opts)
    log = KeyLog(tmux)
    cases = [
        (["F2"], ["3C00"]), (["C-F2"], ["5F00"]), (["M-F2"], ["6900"]), (["F6"], ["4000"]),
        (["F1"], ["3B00"]), (["F12"], ["8600"]),
        (["C-k", "s"], ["250B", "1F73"]), (["C-k", "x"], ["250B", "2D78"]),
        (["C-k", "q"], ["250B", "1071"]), (["C-q", "y"], ["1011", "1579"]),
        (["C-q", "r"], ["1011", "1372"]), (["C-q", "C-c"], ["1011", "2E03"]),
        (["Up"], ["4800"]), (["Down"], ["5000"]), (["Left"], ["4B00"]), (["Right"], ["4D00"]),
        (["Home"], ["4700"]), (["End"], ["4F00"]), (["PPage"], ["4900"]), (["NPage"], ["5100"]),
        (["IC"], ["5200"]), (["DC"], ["5300"]), (["C-Left"], ["7300"]), (["C-Right"], ["7400"]),
        (["C-Home"], ["7700"]), (["C-End"], ["7500"]), (["C-PPage"], ["8400"]),
        (["C-NPage"], ["7600"]), (["M-r"], ["1300"]), (["BSpace"], ["0E08"]), (["Tab"], ["0F09"]),
        (["BTab"], ["0F00"]), (["Enter"], ["1C0D"]), (["Escape"], ["011B"]),
        (["C-c"], ["2E03"]), (["C-z"], ["2C1A"]), (["C-s"], ["1F13"]), (["C-q"], ["1011"]),
        (["C-\\"], ["2B1C"]), (["a", "Z"], ["1E61", "2C5A"]),
    ]
    for names, words in cases:
        log.keys(names, words)
    # Typed text beyond ASCII, where code page 437 has the character.
    log.expect(["0082", "00AB"], lambda: tmux.cmd("send-keys", "-t", tmux.target, "-l", "\u00e9\u00bd"))
    # A paste arrives as typed text, the Pause key as Ctrl-Break.
    tmux.cmd("set-buffer", "-b", "e2e", "ab\tc")
    log.expect(["1E61", "3062", "0F09", "2E63"],
               lambda: tmux.cmd("paste-buffer", "-p", "-d", "-b", "e2e", "-t", tmux.target))
    log.expect(["0000"], lambda: tmux.raw(b"\x1b[57362u"))
    # SIGINT sent to the program is Ctrl-Break.
    os.kill(tmux.children()[0], 2)
    log.count += 1
    tmux.wait("Ctrl-Break", lambda: any(row_text(tmux.screen(), r).startswith("%04d 0000" % log.count)
                                        for r in range(3, ROWS)))
    # A frame that shows one more key line is small.
    log.keys(["x"], ["2D78"])
    frame = int(re.search(r"previous frame (\d+) bytes", row_text(tmux.screen(), 2)).group(1))
    expect(frame < 200, "a one-line frame took %d bytes" % frame)
    tmux.keys("F10")
    expect(tmux.wait_wrapped_end(drive) == "0", "keyshow's exit code")


def case_mouse(tmux, drive, opts):
    """Mouse reports as raw bytes: a click, and left and right pressed together as one chord even
    when press and release arrive in one read."""
    start_keyshow(tmux, drive, opts)
    log = KeyLog(tmux)
    log.expect(["EF00 at 10,5"], lambda: tmux.raw(b"\x1b[<0;10;5M\x1b[<0;10;5m"))
    log.expect(["ED00 at 21,7"],
               lambda: tmux.raw(b"\x1b[<0;20;7M\x1b[<2;21;7M\x1b[<0;21;7m\x1b[<2;21;7m"))
    log.expect(["EE00 at 3,4"], lambda: tmux.raw(b"\x1b[<2;3;4M\x1b[<2;3;4m"))
    # The pointer's cell keeps its character and shows it in 4Fh, as the text pointer masks say.
    log.expect(["EF00 at 5,1"], lambda: tmux.raw(b"\x1b[<0;5;1M\x1b[<0;5;1m"))
    screen = tmux.screen()
    expect(screen[0][4].ch == "h" and screen[0][4].attr() == 0x4F,
           "the pointer's cell: %r in %r" % (screen[0][4].ch, screen[0][4].attr()))
    expect(screen[0][2].attr() == 0x1F, "the pointer's old cell is not as the program wrote it")
    tmux.keys("F10")
    expect(tmux.wait_wrapped_end(drive) == "0", "keyshow's exit code")


def case_pointer(tmux, drive, opts):
    """The shown pointer starts in the middle of the screen and follows the mouse: the terminal
    reports every move while it is shown, and a move rewrites the two cells and nothing more."""
    start_keyshow(tmux, drive, opts)
    tmux.wait("reports of every move", lambda: tmux.info("#{mouse_all_flag}") == "1")
    tmux.wait("the pointer in the middle", lambda: cell(tmux.screen(), 41, 13).attr() == 0x4F)
    tmux.raw(b"\x1b[<35;30;10M")  # a move with no button held
    # The cell left behind is a blank again, in whichever colours show no pointer.
    tmux.wait("the pointer at 30,10", lambda: cell(tmux.screen(), 30, 10).attr() == 0x4F and
              cell(tmux.screen(), 41, 13).attr() != 0x4F)
    KeyLog(tmux).keys(["x"], ["2D78"])
    frame = int(re.search(r"previous frame (\d+) bytes", row_text(tmux.screen(), 2)).group(1))
    print("bytes written for one pointer move: %d" % frame)
    expect(frame < 64, "a pointer move took %d bytes" % frame)
    tmux.keys("F10")
    expect(tmux.wait_wrapped_end(drive) == "0", "keyshow's exit code")


def case_lost_release(tmux, drive, opts):
    """A press whose release never comes holds nothing up: the next key ends it, and so does a
    time without mouse reports; the late release then gives no key."""
    start_keyshow(tmux, drive, opts)
    log = KeyLog(tmux)

    def press(report, col, row):
        tmux.raw(report)  # the pointer shows that the program has it
        tmux.wait("the pointer at %d,%d" % (col, row),
                  lambda: cell(tmux.screen(), col, row).attr() == 0x4F)

    log.expect(["EF00 at 10,5", "2D78"], lambda: (press(b"\x1b[<0;10;5M", 10, 5), tmux.keys("x")))
    started = time.monotonic()
    log.expect(["EE00 at 12,6"], lambda: press(b"\x1b[<2;12;6M", 12, 6))
    print("a press without its release ended after %.2f s" % (time.monotonic() - started))
    tmux.raw(b"\x1b[<2;12;6m\x1b[<0;10;5m")
    log.keys(["F3"], ["3D00"])
    tmux.keys("F10")
    expect(tmux.wait_wrapped_end(drive) == "0", "keyshow's exit code")


def case_paste(tmux, drive, opts):
    """A paste of 5,000 characters with the mouse on arrives whole and in order, and the F10
    typed after it still ends the program."""
    log = os.path.join(drive, "keys.log")
    tmux.start(wrapped(opts.keyshow, shlex.quote("log=" + log)), drive)
    tmux.wait("keyshow", lambda: row_text(tmux.screen(), 1).startswith("keyshow"))
    tmux.wait("the mouse reports", lambda: tmux.info("#{mouse_any_flag}") == "1")
    text = "".join("abcdefghijklmnopqrstuvwxyz0123456789"[i * 7 % 36] for i in range(5000))
    tmux.cmd("set-buffer", "-b", "e2e", text)
    tmux.cmd("paste-buffer", "-p", "-d", "-b", "e2e", "-t", tmux.target)
    tmux.keys("F10")
    expect(tmux.wait_wrapped_end(drive) == "0", "keyshow's exit code")
    with open(log) as f:
        typed = "".join(chr(int(word, 16) & 0xFF) for word in f.read().split())
    expect(len(typed) == len(text), "%d of %d pasted characters arrived" % (len(typed), len(text)))
    first_wrong = next((i for i, (a, b) in enumerate(zip(typed, text)) if a != b), None)
    expect(first_wrong is None, "pasted character %s: %r arrived as %r"
           % (first_wrong, text[first_wrong:][:1], typed[first_wrong:][:1]))


def case_resize(tmux, drive, opts):
    """A resize to a larger terminal keeps the start-up layout at the top left, and input goes on.
    (A smaller one: terminal_cases.py.)"""
    start_keyshow(tmux, drive, opts)
    log = KeyLog(tmux)
    log.keys(["F3"], ["3D00"])
    for cols, rows in ((100, 30), (80, 25)):
        tmux.cmd("resize-window", "-t", tmux.target, "-x", str(cols), "-y", str(rows))
        tmux.wait("the new size", lambda: tmux.info("#{pane_width}x#{pane_height}") == "%dx%d" % (cols, rows))
        log.keys(["F4"], ["3E00"])
        screen = tmux.screen()
        expect(row_text(screen, 1).startswith("keyshow: every key"), "row 1: %r" % row_text(screen, 1))
        expect(screen[0][1].attr() == 0x1F, "row 1 lost its colour")
        for r in range(1, min(rows, ROWS) + 1):
            expect(all(c.ch == " " for c in screen[r - 1][80:]), "row %d beyond the layout is not blank" % r)
        for r in range(ROWS + 1, rows + 1):
            expect(row_text(screen, r) == "", "row %d beyond the layout is not blank" % r)
    tmux.keys("F10")
    expect(tmux.wait_wrapped_end(drive) == "0", "keyshow's exit code")


def case_signals(tmux, drive, opts):
    """Every signal that ends the program puts the terminal back on its way out, and the program
    then ends as that signal ends it: SIGTERM, SIGHUP, SIGQUIT, a crash (SIGSEGV, SIGABRT), and
    those that nothing else handles (SIGUSR1, SIGALRM, SIGPIPE, SIGXCPU, a real-time signal...)."""
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGSEGV, signal.SIGABRT,
                   signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF,
                   signal.SIGXCPU, signal.SIGPIPE, signal.SIGRTMIN):
        start_keyshow(tmux, drive, opts, shell_prefix="ulimit -c 0; ")
        expect(tmux.info("#{alternate_on}") == "1", "keyshow runs on the alternate screen")
        os.kill(tmux.children()[0], number)
        code = tmux.wait_wrapped_end(drive)
        expect(code == str(128 + number), "status %s after signal %d" % (code, number))
        tmux.stop()


def case_stop_continue(tmux, drive, opts):
    """Stopped from outside (SIGTSTP), the program gives the terminal back; continued, it takes
    it again, redraws and reads keys as before."""
    start_keyshow(tmux, drive, opts)
    log = KeyLog(tmux)
    log.keys(["F5"], ["3F00"])
    pid = tmux.children()[0]
    os.kill(pid, 20)
    tmux.wait("the terminal given back", lambda: tmux.info(
        "#{alternate_on} #{mouse_any_flag} #{cursor_flag}") == "0 0 1")
    os.kill(pid, 18)
    tmux.wait("the program's screen again", lambda: tmux.info("#{alternate_on}") == "1" and
              row_text(tmux.screen(), 1).startswith("keyshow") and
              any(row_text(tmux.screen(), r).startswith("0001 3F00") for r in range(3, ROWS)))
    log.keys(["C-z"], ["2C1A"])
    tmux.keys("F10")
    expect(tmux.wait_wrapped_end(drive) == "0", "keyshow's exit code")


def case_break_check(tmux, drive, opts):
    """With the break check on, Ctrl-Break (SIGINT) ends the program with "^C" and exit code 255,
    the terminal put back."""
    tmux.start(wrapped(opts.keyshow, "break-check"), drive)
    tmux.wait("keyshow", lambda: row_text(tmux.screen(), 1).startswith("keyshow"))
    os.kill(tmux.children()[0], 2)
    expect(tmux.wait_wrapped_end(drive) == "255", "exit code after Ctrl-Break")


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


def case_menu(tmux, drive, opts):
    """The menu on a copy of the demo drive: Down and letters move the highlight and its
    description, a click highlights and Enter installs; the restart command receives "warm" and
    the chosen pair is the drive's start-up files. Also the bytes a frame takes. (A second click
    choosing is a golden case.)"""
    boot = copy_demo(drive)
    restart = "printf 'restart %s\\n'"
    # The program starts once the output is piped, with nothing echoed before it.
    tmux.start("stty -echo; read go; stty echo; " + wrapped(opts.vellmora), boot,
               {"VELLMORA_DRIVE": drive, "VELLMORA_RESTART": restart})
    output = Output(tmux, drive)
    tmux.keys("Enter")
    wait_description(tmux, CLEAN)
    screen = tmux.screen()
    expect("Configurations" in row_text(screen, MENU_TOP), "row 8: %r" % row_text(screen, MENU_TOP))
    expect(row_text(screen, MENU_TOP + 1).strip().startswith("\u2502 Clean boot"),
           "row 9: %r" % row_text(screen, MENU_TOP + 1))
    first = output.settled()

    tmux.keys("Down")
    wait_description(tmux, GAMES)
    down = output.settled()
    tmux.keys("n")
    wait_description(tmux, "NE2000 packet driver on 0x60, IRQ 10, port 300; mTCP for FTP and telnet.")
    tmux.keys("N")
    wait_description(tmux, "LSL, NE2000 ODI, IPXODI and VLM; logs in to the office server FS1.")
    output.settled()
    tmux.keys("NPage")
    wait_description(tmux, "X00 FOSSIL on COM2 at 38400, FrontDoor mailer, no mouse, no sound.")
    page = output.settled()
    tmux.keys("Home")
    wait_description(tmux, CLEAN)
    print("bytes written: first screen %d, Down %d, PgDn %d" % (first, down, page))
    expect(first < 2500, "the first screen took %d bytes" % first)
    expect(down < 200, "a Down took %d bytes" % down)

    # The third entry, Games, XMS only: a click highlights it, Enter installs it.
    row = MENU_TOP + 3
    tmux.raw(b"\x1b[<0;30;%dM\x1b[<0;30;%dm" % (row, row))
    wait_description(tmux, "For DOS/4GW titles that refuse EMM386: HIMEM, sound, mouse, CD-ROM.")
    tmux.keys("Enter")
    tmux.wait("the restart command's line", lambda: "restart warm" in tmux.text())
    expect(tmux.wait_wrapped_end(boot) == "0", "exit code of the restart command")
    for root, source in (("AUTOEXEC.BAT", "GAMESXMS.BAT"), ("CONFIG.SYS", "GAMESXMS.SYS")):
        with open(os.path.join(drive, root), "rb") as f, open(os.path.join(boot, source), "rb") as g:
            expect(f.read() == g.read().split(b"\x1a")[0], "%s is not %s" % (root, source))


def case_menu_mono(tmux, drive, opts):
    """NO_COLOR: the menu in the monochrome set, with no colour written at all: the header bold,
    the highlight in reverse video, and a Down moves the reverse video with it."""
    boot = copy_demo(drive)
    tmux.start(wrapped(opts.vellmora), boot, {"VELLMORA_DRIVE": drive, "NO_COLOR": "1"})
    tmux.wait("the menu", lambda: "Configurations" in row_text(tmux.screen(), MENU_TOP))

    def raw_rows():
        return tmux.cmd("capture-pane", "-p", "-e", "-t", tmux.target).split("\n")

    colours = re.compile(r"\x1b\[(?:[0-9;]*;)?(?:3[0-7]|4[0-7]|9[0-7]|10[0-7])[;m]")
    rows = raw_rows()
    expect(not any(colours.search(r) for r in rows), "a colour on the monochrome screen: %r"
           % [r for r in rows if colours.search(r)][:1])
    expect("\x1b[1m Configurations " in rows[MENU_TOP - 1], "row 8: %r" % rows[MENU_TOP - 1])
    expect("\x1b[7m Clean boot " in rows[MENU_TOP], "row 9: %r" % rows[MENU_TOP])
    tmux.keys("Down")
    tmux.wait("the reverse video on row 10",
              lambda: "\x1b[7m Games with EMS" in raw_rows()[MENU_TOP + 1])
    expect("\x1b[7m" not in raw_rows()[MENU_TOP], "row 9 still reversed: %r" % raw_rows()[MENU_TOP])
    tmux.keys("Escape")
    expect(tmux.wait_wrapped_end(boot) == "1", "exit code after Esc")


def case_menu_esc(tmux, drive, opts):
    """Esc leaves the menu: the farewell and the termination line stay on the terminal after the
    end, exit code 1, the terminal's modes and settings as they were, no start-up file touched."""
    boot = copy_demo(drive)
    with open(os.path.join(drive, "AUTOEXEC.BAT"), "rb") as f:
        autoexec = f.read()
    tmux.start(wrapped(opts.vellmora), boot, {"VELLMORA_DRIVE": drive})
    tmux.wait("the menu", lambda: "Configurations" in row_text(tmux.screen(), MENU_TOP))
    tmux.keys("Down", "Escape")
    wait_file(tmux, os.path.join(boot, "tty.after"))
    text = tmux.text().split("\n")
    expect(text[6] == "Thank you for using Vellmora v1.1 by Drevask Enterprises.",
           "row 7 after the end: %r" % text[6])
    expect(text[7] == "Vellmora v1.1 terminated by <Esc>.", "row 8 after the end: %r" % text[7])
    expect(tmux.wait_wrapped_end(boot) == "1", "exit code after Esc")
    with open(os.path.join(drive, "AUTOEXEC.BAT"), "rb") as f:
        expect(f.read() == autoexec, "AUTOEXEC.BAT changed")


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


def case_editor(tmux, drive, opts):
    """F1 on Games with EMS: the .BAT in the upper window, the .SYS in the lower one, each edited,
    F2 saves both, Esc leaves to the menu as it was, Enter installs the pair: \\AUTOEXEC.BAT and
    \\CONFIG.SYS are the edited texts, the pair ends in its 1Ah, the terminal is put back. Also
    the bytes the editor writes for its first screen, a typed character, a PgDn and leaving."""
    boot, output = start_menu(tmux, drive, opts)
    with open(os.path.join(boot, "GAMES.BAT"), "rb") as f:
        bat = f.read().split(b"\x1a")[0]
    with open(os.path.join(boot, "GAMES.SYS"), "rb") as f:
        sys_ = f.read().split(b"\x1a")[0]
    tmux.keys("Down")
    wait_description(tmux, GAMES)
    menu = tmux.screen()
    output.settled()

    tmux.keys("F1")
    wait_row(tmux, 14, "DEVICE=C:\\DOS\\HIMEM.SYS /TESTMEM:OFF")
    wait_row(tmux, 2, "@ECHO OFF")
    screen = tmux.screen()
    expect(status_line(tmux).startswith(" Line: 1      Column: 1      0%  Insert: On"),
           "row 1: %r" % status_line(tmux))
    colours = [cell(screen, col, row).attr() for col, row in ((2, 1), (1, 2), (1, 14))]
    expect(colours == [0x2F, 0x1B, 0x4F], "the editor's colours: %r" % colours)
    first = output.settled()

    tmux.keys("R")
    wait_row(tmux, 2, "R@ECHO OFF")
    typed = output.settled()
    tmux.cmd("send-keys", "-t", tmux.target, "-l", "EM edited by e2e")
    tmux.keys("Enter")
    wait_row(tmux, 3, "@ECHO OFF")
    tmux.keys("NPage")
    tmux.wait("the last line at the top", lambda: status_line(tmux).startswith(" Line: 12 "))
    page = output.settled()
    tmux.keys("C-PPage")
    tmux.wait("the first line", lambda: status_line(tmux).startswith(" Line: 1 "))

    tmux.keys("F6")
    tmux.wait("the lower window", lambda: tmux.info("#{cursor_y}") == "13")
    tmux.cmd("send-keys", "-t", tmux.target, "-l", "FCBS=4")
    tmux.keys("Enter")
    wait_row(tmux, 15, "DEVICE=C:\\DOS\\HIMEM.SYS /TESTMEM:OFF")
    expect(status_line(tmux).endswith("SAVE"), "row 1 after the edits: %r" % status_line(tmux))
    tmux.keys("F2")
    tmux.wait("the texts saved", lambda: status_line(tmux).endswith("Off"))
    output.settled()

    tmux.keys("Escape")
    wait_description(tmux, GAMES)
    tmux.wait("the menu as before F1", lambda: [row_text(tmux.screen(), r) for r in range(1, ROWS + 1)]
              == [row_text(menu, r) for r in range(1, ROWS + 1)])
    leave = output.settled()
    print("bytes written: F1 %d, a typed character %d, PgDn %d, leaving %d"
          % (first, typed, page, leave))
    expect(typed < 100, "a typed character took %d bytes" % typed)
    expect(page < 1000, "a PgDn took %d bytes" % page)

    tmux.keys("Enter")
    tmux.wait("the restart command's line", lambda: "restart warm" in tmux.text())
    expect(tmux.wait_wrapped_end(boot) == "0", "exit code of the restart command")
    edited_bat = b"REM edited by e2e\r\n" + bat
    edited_sys = b"FCBS=4\r\n" + sys_
    for name, data in (("AUTOEXEC.BAT", edited_bat), ("CONFIG.SYS", edited_sys),
                       ("BOOT/GAMES.BAT", edited_bat + b"\x1a"),
                       ("BOOT/GAMES.SYS", edited_sys + b"\x1a")):
        with open(os.path.join(drive, name), "rb") as f:
            got = f.read()
        expect(got == data, "%s holds %r, not %r" % (name, got, data))


def case_editor_page(tmux, drive, opts):
    """The bytes of a PgDn in the upper window on a text longer than the window: 200 lines, the
    demo's start-up files one after another, again and again."""
    boot = copy_demo(drive)
    corpus = []
    for name in sorted(os.listdir(boot)):
        if name.endswith((".BAT", ".SYS")):
            with open(os.path.join(boot, name), "rb") as f:
                corpus += [line for line in f.read().split(b"\x1a")[0].split(b"\r\n") if line]
    lines = [corpus[i % len(corpus)] for i in range(200)]
    with open(os.path.join(boot, "CLEAN.BAT"), "wb") as f:
        f.write(b"\r\n".join(lines) + b"\r\n")
    tmux.start("stty -echo; read go; stty echo; " + wrapped(opts.vellmora), boot,
               {"VELLMORA_DRIVE": drive})
    output = Output(tmux, drive)
    tmux.keys("Enter")
    tmux.wait("the menu", lambda: "Configurations" in row_text(tmux.screen(), MENU_TOP))
    tmux.keys("F1")
    wait_row(tmux, 2, lines[0].decode())
    output.settled()
    pages = []
    for n in (1, 2):
        tmux.keys("NPage")
        wait_row(tmux, 2, lines[11 * n].decode())
        pages.append(output.settled())
    tmux.keys("Escape")
    tmux.wait("the menu", lambda: "Configurations" in row_text(tmux.screen(), MENU_TOP))
    print("bytes written for a PgDn on a long text: %d, %d" % tuple(pages))
    expect(max(pages) < 1000, "a PgDn took %d bytes" % max(pages))
    tmux.keys("Escape")
    expect(tmux.wait_wrapped_end(boot) == "1", "exit code after Esc")


def case_small_terminal(tmux, drive, opts):
    """A terminal smaller than 80 x 24 is refused with a message, the terminal left alone."""
    tmux.start(wrapped(opts.vellmora, "NOSUCH"), drive, {"VELLMORA_DRIVE": drive}, size=(79, 30))
    tmux.wait("the message", lambda: "the terminal is 79x30; it needs at least 80 columns and 24 rows" in tmux.text())
    expect(tmux.wait_wrapped_end(drive) == "1", "exit code for a small terminal")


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


# --- Booting in DOSBox ----------------------------------------------------------------------------

def install(opts, folder):
    """The program as `cmake --install` lays it out; its bin folder."""
    prefix = os.path.join(folder, "installed")
    result = subprocess.run([opts.cmake, "--install", opts.build_dir, "--prefix", prefix],
                            capture_output=True, text=True)
    expect(result.returncode == 0, "cmake --install: %s" % result.stderr)
    return os.path.join(prefix, "bin")


# Each configuration's batch file leaves its mark for the test and ends DOSBox with EXIT. DOSBox
# reads a batch file past a 1Ah and drops the 1Ah from its line: had the installer copied CUT.BAT
# whole, its last line would read "EXIT> C:\MARKER.TXT" and empty the marker on its way out.
PLAIN_BAT = (b"@ECHO OFF\r\nECHO Booted from PLAIN.BAT> C:\\MARKER.TXT\r\n"
             b"ECHO Gr\x81\xe1e aus DOS>> C:\\MARKER.TXT\r\nEXIT\r\n")
CUT_BAT = b"@ECHO OFF\r\nECHO Booted from CUT.BAT> C:\\MARKER.TXT\r\nEXIT"
CUT_TAIL = b"\x1a> C:\\MARKER.TXT\r\n"
BOOT_CATALOG = (b"CUT\r\nCut at the 1Ah\r\nThe batch file goes on after its end.\r\n"
                b"PLAIN\r\nPlain\r\nTwo lines for the marker.\r\n")


def dosbox_drive(folder):
    """A DOS drive in a folder whose name holds blanks, quotes and the characters that shells and
    DOS command lines read; its configurations in \\BOOT."""
    drive = os.path.join(folder, 'C drive "$HOME" `x` ;%PATH%>a&b')
    boot = os.path.join(drive, "BOOT")
    os.makedirs(boot)
    for name, data in (("PLAIN.BAT", PLAIN_BAT), ("PLAIN.SYS", b"FILES=30\r\n"),
                       ("CUT.BAT", CUT_BAT + CUT_TAIL), ("VELLMORA.CFG", BOOT_CATALOG)):
        with open(os.path.join(boot, name), "wb") as f:
            f.write(data)
    return drive, boot


def boot_in_dosbox(tmux, drive, boot, started, expected_bat, expected_marker):
    """Waits for the restart's DOSBox to end and checks what DOS wrote; returns the time from
    `started` (time.time()) to the marker's last write."""
    exit_code = os.path.join(boot, "exit.code")
    tmux.wait("DOSBox to end", lambda: os.path.exists(exit_code), timeout=60)
    expect(tmux.wait_wrapped_end(boot) == "0", "exit code of the restart into DOSBox")
    marker = os.path.join(drive, "MARKER.TXT")
    expect(os.path.exists(marker), "DOS wrote no marker; the screen:\n%s" % tmux.text())
    with open(marker, "rb") as f:
        written = f.read()
    expect(written == expected_marker, "the marker DOS wrote: %r" % written)
    with open(os.path.join(drive, "AUTOEXEC.BAT"), "rb") as f:
        expect(f.read() == expected_bat, "AUTOEXEC.BAT as installed")
    return os.stat(marker).st_mtime - started


def joined_text(tmux):
    return tmux.cmd("capture-pane", "-p", "-J", "-S", "-", "-t", tmux.target)


def case_dosbox_boot(tmux, folder, opts):
    """The installed program restarts into DOSBox (headless: SDL's dummy drivers) with the
    one-line setting VELLMORA_RESTART=vellmora-dosbox: DOS runs the AUTOEXEC.BAT that the
    installer wrote, CR LF lines as they stand and cut at the first 1Ah, after direct mode and
    after Enter in the menu; with DOSBox's configuration from its usual place, or the one that
    VELLMORA_DOSBOX_CONF names, whose [autoexec] section stays out."""
    if shutil.which("dosbox") is None:
        raise Skipped("DOSBox is not installed (scripts/setup installs it)")
    bin_dir = install(opts, folder)
    drive, boot = dosbox_drive(folder)
    home = os.path.join(folder, "home")
    os.mkdir(home)
    env = {"VELLMORA_DRIVE": drive, "VELLMORA_RESTART": "vellmora-dosbox",
           "PATH": bin_dir + os.pathsep + os.environ["PATH"], "HOME": home,
           "SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"}

    started = time.time()
    tmux.start(wrapped("vellmora", "PLAIN"), boot, env)
    seconds = boot_in_dosbox(tmux, drive, boot, started, PLAIN_BAT,
                             b"Booted from PLAIN.BAT\r\nGr\x81\xe1e aus DOS\r\n")
    usual = os.path.join(home, ".dosbox")
    expect(("config file " + usual) in joined_text(tmux),
           "DOSBox did not read its configuration from %s:\n%s" % (usual, joined_text(tmux)))
    print("direct mode: from the start to the marker %.2f s" % seconds)
    tmux.stop()

    conf = os.path.join(folder, "my dosbox.conf")
    with open(conf, "w") as f:
        f.write("[autoexec]\nEXIT\n")  # would end DOSBox before the drive's AUTOEXEC.BAT
    os.remove(os.path.join(drive, "MARKER.TXT"))
    tmux.start(wrapped("vellmora"), boot, dict(env, VELLMORA_DOSBOX_CONF=conf))
    tmux.wait("the menu", lambda: "Cut at the 1Ah" in tmux.text())
    started = time.time()
    tmux.keys("Enter")
    seconds = boot_in_dosbox(tmux, drive, boot, started, CUT_BAT, b"Booted from CUT.BAT\r\n")
    expect(("config file " + conf) in joined_text(tmux),
           "DOSBox did not read %s:\n%s" % (conf, joined_text(tmux)))
    print("menu: from Enter to the marker %.2f s" % seconds)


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
    one line on standard error (none for ""), and the stand-in DOSBox not started."""
    result = subprocess.run([command, *args], cwd=cwd, env=env, capture_output=True, text=True)
    expected = "vellmora-dosbox: %s\n" % message if message else ""
    expect((result.returncode, result.stdout, result.stderr) == (status, "", expected),
           "%s with %s: status %d, %r" % (args, settings, result.returncode, result.stderr))
    expect(not os.path.exists(os.path.join(stand_in, "dosbox.started")),
           "DOSBox was started for %s with %s" % (args, settings))


@without_tmux
def case_dosbox_refusals(tmux, folder, opts):
    """The installed restart command refuses what it cannot start DOSBox with: one line on
    standard error, a non-zero status, and DOSBox not started."""
    bin_dir = install(opts, folder)
    restart = os.path.join(bin_dir, "vellmora-dosbox")
    stand_in = stand_in_dosbox(folder)
    without_dosbox = os.path.join(folder, "empty")
    os.mkdir(without_dosbox)
    cases = [
        ([], {}, 2, DOSBOX_USAGE),
        (["reboot"], {}, 2, DOSBOX_USAGE),
        (["warm", "cold"], {}, 2, DOSBOX_USAGE),
        (["warm"], {"VELLMORA_DRIVE": ""}, 2,
         "VELLMORA_DRIVE is not set: it names the folder that DOSBox mounts as C:"),
        (["cold"], {"VELLMORA_DRIVE": "no such folder"}, 2,
         "VELLMORA_DRIVE names no folder that can be opened: no such folder"),
        (["warm"], {"VELLMORA_DOSBOX_CONF": "missing.conf"}, 2,
         "VELLMORA_DOSBOX_CONF names no file: missing.conf"),
        (["warm"], {"PATH": without_dosbox}, 127,
         "DOSBox is not installed (on Debian: apt install dosbox)"),
    ]
    for args, settings, status, message in cases:
        env = dict(ENV, **{"VELLMORA_DRIVE": folder, "PATH": stand_in, **settings})
        expect_dosbox_outcome(restart, args, settings, folder, env, stand_in, status, message)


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


# --- Bad bytes and signals: the terminal as the program found it --------------------------------

# What a program could change in the terminal and must give back: the title, the screen, the
# cursor, the keypad, the origin and wrap modes, every mouse mode.
TERMINAL_STATE = ("#{pane_title}|alternate #{alternate_on}|cursor #{cursor_flag}|insert #{insert_flag}"
                  "|keypad #{keypad_flag} #{keypad_cursor_flag}|origin #{origin_flag}"
                  "|wrap #{wrap_flag}|mouse #{mouse_any_flag} #{mouse_all_flag} #{mouse_button_flag}"
                  " #{mouse_standard_flag} #{mouse_sgr_flag} #{mouse_utf8_flag}")

# Bytes that would act on a terminal: an OSC title change ended by BEL and by ST, mode switches
# (the terminal's own screen, a hidden cursor, mouse reports, keypad), colours and blink, a reset,
# the line-drawing character set, SO and SI, and the C1 controls CSI, OSC, ST, DCS, IND, NEL, RI,
# SS2 as single bytes.
HOSTILE = [
    (b"OSC", b"\x1b]0;PWNED\x07\x1b]2;PWNED\x1b\\", b"\x1b]2;PWNED\x07title\x07\x07\x07"),
    (b"MODES", b"\x1b[?1049l\x1b[?25l\x1b[?1000h\x1b=",
     b"\x1b[31;5m\x1bc\x1b(0qqqq\x1b[?1h\x1b[2J\x1b[H\x1b[?6h"),
    (b"C1", b"\x9b31m\x9d2;PWNED\x9c\x90q\x9c", b"\x84\x85\x8d\x8e\x0e\x0f\x9b?1049l"),
]
# The CP437 glyphs of the control bytes above; the rest of CP437 is Python's codec.
CONTROL_GLYPHS = {0x07: "\u2022", 0x0E: "\u266b", 0x0F: "\u263c", 0x1B: "\u2190"}


def cp437(data):
    return "".join(CONTROL_GLYPHS[b] if b < 0x20 else bytes([b]).decode("cp437") for b in data)


def hostile_drive(drive):
    """The demo drive with a catalogue of hostile titles and descriptions in front of the demo's
    own entries, and configuration files full of control bytes."""
    boot = copy_demo(drive)
    with open(os.path.join(boot, "VELLMORA.CFG"), "rb") as f:
        demo = f.read()
    with open(os.path.join(boot, "VELLMORA.CFG"), "wb") as f:
        f.write(b"".join(b"%s\r\n%s\r\n%s\r\n" % entry for entry in HOSTILE) + demo)
    controls = bytes(b for b in range(1, 0x20) if b not in (0x0A, 0x0D, 0x1A))
    for base, _, _ in HOSTILE:
        for ext in (b".BAT", b".SYS"):
            with open(os.path.join(boot, (base + ext).decode()), "wb") as f:
                f.write(b"ECHO " + controls + b"\r\n\x1b]2;PWNED\x07\x9b?1049l\x1b[5m\x9d0;X\x9c\r\n")
    return boot


def expect_nothing_acts(output_path):
    """None of the hostile bytes reached the terminal: no BEL, OSC, DCS, reset, character set
    switch, SO or SI, and no C1 control as a character."""
    with open(output_path, "rb") as f:
        data = f.read()
    for what, pattern in (("BEL", b"\x07"), ("OSC", b"\x1b]"), ("DCS", b"\x1bP"), ("a reset", b"\x1bc"),
                          ("a character set", b"\x1b("), ("SO", b"\x0e"), ("SI", b"\x0f"),
                          ("keypad mode", b"\x1b="), ("cursor keys mode", b"\x1b[?1h"),
                          ("origin mode", b"\x1b[?6h")):
        expect(pattern not in data, "%s reached the terminal" % what)
    c1 = [hex(ord(c)) for c in data.decode("utf-8", "replace") if 0x80 <= ord(c) <= 0x9f]
    expect(not c1, "C1 controls reached the terminal: %s" % c1[:8])


def run_watched(tmux, folder, command, env):
    """Starts command in folder once the terminal's output is recorded and its state noted: the
    state, the output, and the folder's files before the run."""
    tmux.start("stty -echo; read go; stty echo; stty -g > tty.before; %s; echo $? > exit.code; "
               "stty -g > tty.after; printf 'after the run\\n'; read done" % command, folder, env)
    tmux.cmd("select-pane", "-t", tmux.target, "-T", "e2e title")
    before = tmux.info(TERMINAL_STATE)
    output = Output(tmux, folder)
    tmux.keys("Enter")
    return before, output


def expect_given_back(tmux, folder, before):
    """After the run: the terminal's state as before, its settings too, and text written after the
    run shown as written, in the terminal's own colours. The exit code."""
    wait_file(tmux, os.path.join(folder, "tty.after"))
    tmux.wait("the text after the run", lambda: "after the run" in tmux.text())
    after = tmux.info(TERMINAL_STATE)
    expect(after == before, "the terminal's state: %r, before the run %r" % (after, before))
    expect_tty_settings_back(folder)
    screen = tmux.screen()
    line = next(r for r in range(1, len(screen) + 1) if row_text(screen, r) == "after the run")
    for c in screen[line - 1][:13]:
        expect(c.fg is None and c.bg is None and not c.blink,
               "the text after the run is in colour %r on %r" % (c.fg, c.bg))
    with open(os.path.join(folder, "exit.code")) as f:
        code = f.read().strip()
    tmux.keys("Enter")
    tmux.wait_dead()
    return code


def editor_shows(data):
    """A line as the editor shows it: a byte below 20h as that byte plus 40h (in the control
    characters' colour), every other byte as its CP437 glyph."""
    return "".join(chr(b + 0x40) if b < 0x20 else bytes([b]).decode("cp437") for b in data)


def case_bad_bytes(tmux, drive, opts):
    """A catalogue whose titles and descriptions hold escape sequences, BEL, SO, SI and C1 bytes,
    and configuration files full of control bytes: the menu shows every byte as its CP437 glyph,
    the editor shows control bytes as letters in their own colour, nothing of them reaches the
    terminal, and after the run the title, the modes and the colours are as they were."""
    boot = hostile_drive(drive)
    before, output = run_watched(tmux, boot, shlex.quote(opts.vellmora), {"VELLMORA_DRIVE": drive})
    # The program's own modes (its screen, the mouse, the cursor) are on while it runs.
    untouched = "#{pane_title}|keypad #{keypad_flag} #{keypad_cursor_flag}|origin #{origin_flag}"
    for i, (_, title, desc) in enumerate(HOSTILE):
        if i > 0:
            tmux.keys("Down")
        wait_description(tmux, cp437(desc).rstrip())
        row = row_text(tmux.screen(), MENU_TOP + 1 + i)
        expect(cp437(title) in row, "row %d: %r" % (MENU_TOP + 1 + i, row))
        expect(tmux.info(untouched) == "e2e title|keypad 0 0|origin 0",
               "while the menu shows entry %d: %r" % (i + 1, tmux.info(untouched)))
    with open(os.path.join(boot, "C1.BAT"), "rb") as f:
        lines = f.read().split(b"\r\n")
    tmux.keys("F1")
    for row in (2, 14):  # the .BAT's first line, and the .SYS's
        wait_row(tmux, row, editor_shows(lines[0]))
        wait_row(tmux, row + 1, editor_shows(lines[1]))
        expect(cell(tmux.screen(), 6, row).attr() == 0x1C,
               "a control byte in row %d is in %r" % (row, cell(tmux.screen(), 6, row).attr()))
    expect(tmux.info(untouched) == "e2e title|keypad 0 0|origin 0",
           "while the editor shows the files: %r" % tmux.info(untouched))
    tmux.keys("Escape")
    wait_description(tmux, cp437(HOSTILE[2][2]).rstrip())
    tmux.keys("Escape")
    expect(expect_given_back(tmux, boot, before) == "1", "exit code after Esc")
    expect_nothing_acts(output.path)


# Sent while the menu or the editor waits: those that end the program (a crash among them, and
# SIGUSR1, which nothing else handles), then Ctrl-Break and one without an action.
SIGNALS_WHILE_WAITING = (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGSEGV,
                         signal.SIGABRT, signal.SIGUSR1, signal.SIGINT, signal.SIGURG)
SIGNALS_THAT_DO_NOT_END = (signal.SIGINT, signal.SIGURG)


def expect_signal_outcome(tmux, boot, before, number, files):
    """After a signal: the exit code it stands for (1 when it did not end the program, which Esc
    then ended), each of files (path: bytes) as it was, and no temporary file left in boot."""
    code = expect_given_back(tmux, boot, before)
    expected = "1" if number in SIGNALS_THAT_DO_NOT_END else str(128 + number)
    expect(code == expected, "status %s after signal %d" % (code, number))
    tmux.stop()
    for path, data in files.items():
        with open(path, "rb") as f:
            expect(f.read() == data, "%s changed after signal %d" % (path, number))
    left = sorted(n for n in os.listdir(boot) if n.upper().endswith(".TMP"))
    expect(not left, "temporary files after signal %d: %r" % (number, left))


def contents(paths):
    """Each file's bytes by its path."""
    found = {}
    for path in paths:
        with open(path, "rb") as f:
            found[path] = f.read()
    return found


def signal_each_on_games(tmux, boot, drive, opts, files, on_games, after_signal):
    """For each signal of SIGNALS_WHILE_WAITING a run of the program on the demo drive: once Games
    with EMS is highlighted on_games() runs and the signal is sent; where it does not end the
    program after_signal(number) ends it. Then the outcome, files untouched."""
    for number in SIGNALS_WHILE_WAITING:
        before, _ = run_watched(tmux, boot, "ulimit -c 0; " + shlex.quote(opts.vellmora),
                                {"VELLMORA_DRIVE": drive})
        wait_description(tmux, CLEAN)
        tmux.keys("Down")
        wait_description(tmux, GAMES)
        on_games()
        os.kill(tmux.children()[0], number)
        if number in SIGNALS_THAT_DO_NOT_END:
            after_signal(number)
        expect_signal_outcome(tmux, boot, before, number, files)


def case_menu_signals(tmux, drive, opts):
    """A signal while the menu waits: those that end the program put the terminal back and end it
    as the signal does (SIGTERM, SIGHUP, SIGQUIT, a crash: SIGSEGV, SIGABRT, and SIGUSR1, which
    nothing else handles); SIGINT is Ctrl-Break, which the menu ignores, and SIGURG has no action
    at all: the menu goes on and Esc ends it. No file on the drive changes."""
    boot = copy_demo(drive)
    files = contents(os.path.join(root, name) for root, _, names in os.walk(drive) for name in names)

    def menu_goes_on(number):
        tmux.keys("Down")
        wait_description(tmux, "For DOS/4GW titles that refuse EMM386: HIMEM, sound, mouse, CD-ROM.")
        tmux.keys("Escape")
    signal_each_on_games(tmux, boot, drive, opts, files, lambda: None, menu_goes_on)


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


def case_backup_refused(tmux, drive, opts):
    """A backup that fails in the menu (here the file-size limit stands in for a full disk): the
    installation stops before anything is replaced, the reason on standard error once the
    terminal is back, exit code 1; then the same menu with room installs, backs up and journals."""
    backups = os.path.join(drive, "backups")
    os.mkdir(backups)
    files = {"AUTOEXEC.BAT": b"REM " + b"x" * 4000 + b"\r\n", "CONFIG.SYS": b"FILES=20\r\n",
             "GAMES.BAT": b"@ECHO GAMES\r\n", "GAMES.SYS": b"FILES=30\r\n",
             "VELLMORA.CFG": b"GAMES\r\nGames\r\nWith EMS.\r\n"}
    for name, data in files.items():
        with open(os.path.join(drive, name), "wb") as f:
            f.write(data)
    env = {"VELLMORA_DRIVE": drive, "VELLMORA_BACKUP": backups, "VELLMORA_RESTART": "echo restart"}
    tmux.start("ulimit -f 2; " + wrapped(opts.vellmora, "2> stderr.txt"), drive, env)
    tmux.wait("the menu", lambda: "Configurations" in row_text(tmux.screen(), MENU_TOP))
    tmux.keys("Enter")
    expect(tmux.wait_wrapped_end(drive) == "1", "exit code of a failed backup")
    with open(os.path.join(drive, "stderr.txt")) as f:
        stderr = f.read()
    expect(re.match(r"vellmora: nothing was installed, as the backup failed: cannot write %s/"
                    r"\d{4}-\d\d-\d\d_\d{6}Z/AUTOEXEC.BAT: File too large\n\Z" % re.escape(backups),
                    stderr), "standard error: %r" % stderr)
    for name, data in files.items():
        with open(os.path.join(drive, name), "rb") as f:
            expect(f.read() == data, "%s changed" % name)
    expect(os.listdir(backups) == [], "backups: %r" % os.listdir(backups))
    tmux.stop()

    tmux.start(wrapped(opts.vellmora), drive, env)
    tmux.wait("the menu", lambda: "Configurations" in row_text(tmux.screen(), MENU_TOP))
    tmux.keys("Enter")
    tmux.wait("the restart command's line", lambda: "restart warm" in tmux.text())
    expect(tmux.wait_wrapped_end(drive) == "0", "exit code of the restart command")
    made = [n for n in os.listdir(backups) if n != "journal.txt"]
    expect(len(made) == 1, "backups: %r" % os.listdir(backups))
    with open(os.path.join(backups, made[0], "AUTOEXEC.BAT"), "rb") as f:
        expect(f.read() == files["AUTOEXEC.BAT"], "the backup of AUTOEXEC.BAT")
    with open(os.path.join(backups, "journal.txt")) as f:
        journal = f.read()
    expect(re.match(r"[^\t]+\t%s\tGAMES\twarm\tAUTOEXEC.BAT 13 [0-9a-f]{64}\tCONFIG.SYS 10 "
                    r"[0-9a-f]{64}\n\Z" % made[0], journal), "journal: %r" % journal)


@without_tmux
def case_restore(tmux, drive, opts):
    """vellmora --restore puts the latest backup back and says so on standard output."""
    backups = os.path.join(drive, "backups")
    os.mkdir(backups)
    for name, data in (("AUTOEXEC.BAT", b"@ECHO OLD\r\n"), ("ONE.BAT", b"@ECHO ONE\r\n")):
        with open(os.path.join(drive, name), "wb") as f:
            f.write(data)
    env = dict(ENV, VELLMORA_DRIVE=drive, VELLMORA_BACKUP=backups)
    result = subprocess.run([opts.vellmora, "ONE"], cwd=drive, stdin=subprocess.DEVNULL,
                            capture_output=True, env=env, timeout=10)
    expect(result.returncode == 0 and b"\nvellmora: warm restart\n" in result.stderr,
           "the installation: %r" % (result,))
    result = subprocess.run([opts.vellmora, "--restore"], cwd=drive, stdin=subprocess.DEVNULL,
                            capture_output=True, env=env, timeout=10)
    out = result.stdout.decode()
    expect(result.returncode == 0 and result.stderr == b"" and
           re.match(r"restored \\AUTOEXEC.BAT \(11 bytes, \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\) from "
                    r"%s/\d{4}-\d\d-\d\d_\d{6}Z\n\Z" % re.escape(backups), out),
           "the restore: %r" % (result,))
    with open(os.path.join(drive, "AUTOEXEC.BAT"), "rb") as f:
        expect(f.read() == b"@ECHO OLD\r\n", "AUTOEXEC.BAT after the restore")
    code, stderr = run_refused([opts.vellmora, "--restore"], drive,
                               dict(env, VELLMORA_BACKUP=""))
    expect(code == 1 and stderr == "vellmora: VELLMORA_BACKUP is not set; give the backup's "
           "folder as a path (with a /)\n", "without the setting: %d %r" % (code, stderr))


def case_editor_signals(tmux, drive, opts):
    """A signal while the editor edits a changed text: those that end the program put the terminal
    back and end it as the signal does, and neither file of the configuration changes, nor is a
    temporary file left; SIGINT is Ctrl-Break, which the editor takes as Esc, asking before the
    changed text is left, and SIGURG has no action at all: Esc asks then."""
    boot = copy_demo(drive)
    files = contents(os.path.join(boot, name) for name in ("GAMES.BAT", "GAMES.SYS"))
    first = files[os.path.join(boot, "GAMES.BAT")].split(b"\r\n")[0].decode()

    def change_the_bat():
        tmux.keys("F1")
        wait_row(tmux, 2, first)
        tmux.keys("R")
        wait_row(tmux, 2, "R" + first)

    def editor_asks(number):
        if number == signal.SIGURG:
            tmux.keys("Escape")
        wait_row(tmux, 1, "File modified. Quit anyway?")
        tmux.keys("y")
        wait_description(tmux, GAMES)
        tmux.keys("Escape")
    signal_each_on_games(tmux, boot, drive, opts, files, change_the_bat, editor_asks)


def cases():
    """The case_ functions of this file and of every *_cases.py beside it (a topic of its own,
    written on the helpers here with `from e2e import *`)."""
    found = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}
    folder = os.path.dirname(os.path.abspath(__file__))
    for file in sorted(os.listdir(folder)):
        if file.endswith("_cases.py"):
            module = importlib.import_module(file[:-3])
            found.update((name[5:], fn) for name, fn in vars(module).items()
                         if name.startswith("case_"))
    return found



def main():
    sys.modules.setdefault("e2e", sys.modules[__name__])  # the case files import this one
    CASES = cases()
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--vellmora", required=True)
    parser.add_argument("--keyshow", required=True)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build-dir", required=True)
    opts = parser.parse_args()
    opts.vellmora, opts.keyshow = os.path.abspath(opts.vellmora), os.path.abspath(opts.keyshow)
    if not getattr(CASES[opts.case], "without_tmux", False) and shutil.which("tmux") is None:
        print("SKIPPED: tmux is not installed (scripts/setup installs it)")
        return SKIP
    tmux = Tmux(opts.case)
    drive = tempfile.mkdtemp(prefix="vellmora-e2e-")
    try:
        CASES[opts.case](tmux, drive, opts)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    except Skipped as reason:
        print("SKIPPED: %s" % reason)
        return SKIP
    finally:
        tmux.stop()
        shutil.rmtree(drive, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

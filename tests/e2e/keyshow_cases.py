"""The terminal backend on its own, through keyshow (which shows every key as its BIOS word): keys by
name, mouse reports, the pointer, a paste, resizes, and the signals that end or stop a program."""

import os
import re
import shlex
import signal
import time

from harness import *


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
    """Mouse reports as raw bytes: a click, left and right pressed together as one chord even when
    press and release arrive in one read, and the wheel's steps as keys."""
    start_keyshow(tmux, drive, opts)
    log = KeyLog(tmux)
    log.expect(["EF00 at 10,5"], lambda: tmux.raw(b"\x1b[<0;10;5M\x1b[<0;10;5m"))
    log.expect(["ED00 at 21,7"],
               lambda: tmux.raw(b"\x1b[<0;20;7M\x1b[<2;21;7M\x1b[<0;21;7m\x1b[<2;21;7m"))
    log.expect(["EE00 at 3,4"], lambda: tmux.raw(b"\x1b[<2;3;4M\x1b[<2;3;4m"))
    # A step of the wheel towards the user is Down three times, one away Up three times.
    log.expect(["5000"] * 3, lambda: tmux.raw(b"\x1b[<65;10;5M"))
    log.expect(["4800"] * 3, lambda: tmux.raw(b"\x1b[<64;10;5M"))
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

#!/usr/bin/env python3
"""End-to-end tests: the built programs in a real terminal (tmux, on a server of their own).

Run one case:  e2e.py CASE --vellmora PATH --keyshow PATH
Keys are sent by name, mouse reports as raw bytes; the screen is read back with
`capture-pane -p -e -N` and parsed by the small SGR parser below into cells (character, DOS
colours, blink). Every wait polls for a condition with a deadline; nothing sleeps a fixed time.
Exit code 77 means skipped (no tmux).
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
COLS, ROWS = 80, 25
ENV = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")


class Failure(Exception):
    pass


# --- The screen as cells ------------------------------------------------------------------------

def ansi_to_dos(n):
    """ANSI numbers red 1 and blue 4; DOS the other way round."""
    return (n & 8) | ((n & 1) << 2) | (n & 2) | ((n & 4) >> 2)


class Cell:
    def __init__(self, ch, fg, bg, blink):
        self.ch, self.fg, self.bg, self.blink = ch, fg, bg, blink

    def attr(self):
        """The DOS attribute, or None where a colour is the terminal's default."""
        if self.fg is None or self.bg is None or self.bg > 7:
            return None
        return (0x80 if self.blink else 0) | ansi_to_dos(self.bg) << 4 | ansi_to_dos(self.fg)


SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def parse_screen(text):
    """Rows of cells from capture-pane -e output (colours carry over from row to row)."""
    rows = []
    fg = bg = None
    bold = blink = False
    for line in text.split("\n")[:-1] if text.endswith("\n") else text.split("\n"):
        cells = []
        pos = 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                codes = [int(c) if c else 0 for c in re.split("[;:]", m.group(1))]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c == 0:
                        fg = bg = None
                        bold = blink = False
                    elif c == 1:
                        bold = True
                    elif c == 22:
                        bold = False
                    elif c == 5:
                        blink = True
                    elif c == 25:
                        blink = False
                    elif 30 <= c <= 37:
                        fg = c - 30
                    elif 90 <= c <= 97:
                        fg = c - 90 + 8
                    elif 40 <= c <= 47:
                        bg = c - 40
                    elif 100 <= c <= 107:
                        bg = c - 100 + 8
                    elif c == 39:
                        fg = None
                    elif c == 49:
                        bg = None
                    elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                        if c == 38:
                            fg = codes[i + 2]
                        else:
                            bg = codes[i + 2]
                        i += 2
                    elif c in (38, 48) and i + 4 < len(codes) and codes[i + 1] == 2:
                        i += 4
                    i += 1
                pos = m.end()
                continue
            if line[pos] == "\x1b":  # another sequence: not part of the cells
                end = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]").match(line, pos)
                pos = end.end() if end else pos + 1
                continue
            shown_fg = fg + 8 if bold and fg is not None and fg < 8 else fg
            cells.append(Cell(line[pos], shown_fg, bg, blink))
            pos += 1
        rows.append(cells)
    return rows


def row_text(rows, n):
    """Row n (1-based) as text, trailing blanks cut."""
    return "".join(c.ch for c in rows[n - 1]).rstrip() if n <= len(rows) else ""


# --- tmux -----------------------------------------------------------------------------------------

class Tmux:
    def __init__(self, name):
        self.name = name
        self.runs = 0
        self.socket = None
        self.target = "e2e"

    def cmd(self, *args, check=True):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args], env=ENV,
                                capture_output=True, text=True)
        if check and result.returncode != 0:
            raise Failure("tmux %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def start(self, command, cwd, env=None, alternate_screen=True, size=(COLS, ROWS)):
        # A server of its own for every run: a server just killed may still hold its socket.
        self.runs += 1
        self.socket = "vellmora-e2e-%d-%s-%d" % (os.getpid(), self.name, self.runs)
        exports = "".join("export %s=%s; " % (k, shlex.quote(v)) for k, v in (env or {}).items())
        shell = "cd %s && %s%s" % (shlex.quote(cwd), exports, command)
        args = ["start-server", ";",
                "set", "-g", "default-terminal", "xterm-256color", ";",
                "set", "-g", "remain-on-exit", "on", ";",
                "set", "-g", "status", "off", ";",
                "set", "-g", "escape-time", "0", ";"]
        if not alternate_screen:
            args += ["set", "-g", "alternate-screen", "off", ";"]
        args += ["new-session", "-d", "-s", self.target, "-x", str(size[0]), "-y", str(size[1]),
                 "sh -c %s" % shlex.quote(shell)]
        self.cmd(*args)

    def stop(self):
        if self.socket:
            self.cmd("kill-server", check=False)

    def info(self, fmt):
        return self.cmd("display-message", "-p", "-t", self.target, fmt).strip()

    def keys(self, *names):
        self.cmd("send-keys", "-t", self.target, *names)

    def raw(self, data):
        self.cmd("send-keys", "-t", self.target, "-H", *("%02x" % b for b in data))

    # From the start of the history: the pane's first row is row 1 of the screen the program
    # found, even after the end of the run has scrolled the pane ("Pane is dead").
    def screen(self):
        return parse_screen(self.cmd("capture-pane", "-p", "-e", "-N", "-S", "-", "-t", self.target))

    def text(self):
        return self.cmd("capture-pane", "-p", "-S", "-", "-t", self.target)

    def wait(self, what, condition, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for %s; the screen:\n%s" % (what, self.text()))
            time.sleep(0.02)

    def dead(self):
        return self.info("#{pane_dead}") == "1"

    def wait_dead(self):
        self.wait("the program to end", self.dead)

    # After a wrapped program: its exit code, and the terminal as it was before it.
    def wait_wrapped_end(self, folder):
        wait_file(self, os.path.join(folder, "tty.after"))
        self.expect_restored()
        expect_tty_settings_back(folder)
        with open(os.path.join(folder, "exit.code")) as f:
            code = f.read().strip()
        os.remove(os.path.join(folder, "tty.after"))
        self.keys("Enter")
        self.wait_dead()
        return code

    def expect_restored(self):
        flags = self.info("alternate #{alternate_on} mouse #{mouse_any_flag} cursor #{cursor_flag}")
        expect(flags == "alternate 0 mouse 0 cursor 1", "terminal modes after the end: " + flags)

    def children(self):
        pid = self.info("#{pane_pid}")
        try:
            with open("/proc/%s/task/%s/children" % (pid, pid)) as f:
                return [int(p) for p in f.read().split()]
        except OSError:
            return []


def expect(condition, message):
    if not condition:
        raise Failure(message)


# The programs run inside a shell that records the terminal's settings before and after, so that
# the test sees whether raw mode was undone, and then waits for a line, so that the terminal's
# modes are read from a live pane.
def wrapped(program, args=""):
    return ("stty -g > tty.before; %s %s; echo $? > exit.code; stty -g > tty.after; read done"
            % (shlex.quote(program), args))


def expect_tty_settings_back(folder):
    def read(name):
        with open(os.path.join(folder, name)) as f:
            return f.read()
    expect(read("tty.before") == read("tty.after"),
           "terminal settings changed: %r -> %r" % (read("tty.before"), read("tty.after")))


def wait_file(tmux, path):
    tmux.wait(os.path.basename(path), lambda: os.path.exists(path) and os.path.getsize(path) > 0)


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
    # are not in its output.
    for row in range(1, 7):
        for col, cell in enumerate(rows[row - 1][:80]):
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
    expect(text[6] == "", "row 7 after the end: %r" % text[6])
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


def case_resize(tmux, drive, opts):
    """A resize keeps the start-up layout, drawn into the new size, and input goes on."""
    start_keyshow(tmux, drive, opts)
    log = KeyLog(tmux)
    log.keys(["F3"], ["3D00"])
    for cols, rows in ((100, 30), (70, 20), (80, 25)):
        tmux.cmd("resize-window", "-t", tmux.target, "-x", str(cols), "-y", str(rows))
        tmux.wait("the new size", lambda: tmux.info("#{pane_width}x#{pane_height}") == "%dx%d" % (cols, rows))
        log.keys(["F4"], ["3E00"])
        screen = tmux.screen()
        expect(row_text(screen, 1).startswith("keyshow: every key"), "row 1: %r" % row_text(screen, 1))
        expect(screen[0][1].attr() == 0x1F, "row 1 lost its colour")  # (the pointer is on 1,1)
        for r in range(1, min(rows, ROWS) + 1):
            expect(all(c.ch == " " for c in screen[r - 1][80:]), "row %d beyond the layout is not blank" % r)
        for r in range(ROWS + 1, rows + 1):
            expect(row_text(screen, r) == "", "row %d beyond the layout is not blank" % r)
    tmux.keys("F10")
    expect(tmux.wait_wrapped_end(drive) == "0", "keyshow's exit code")


def case_signals(tmux, drive, opts):
    """A signal that ends the program (SIGTERM, SIGHUP, SIGQUIT) or a crash (SIGSEGV, SIGABRT)
    puts the terminal back on its way out."""
    for signal in (15, 1, 3, 11, 6):
        start_keyshow(tmux, drive, opts, shell_prefix="ulimit -c 0; ")
        expect(tmux.info("#{alternate_on}") == "1", "keyshow runs on the alternate screen")
        os.kill(tmux.children()[0], signal)
        code = tmux.wait_wrapped_end(drive)
        expect(code == str(128 + signal), "status %s after signal %d" % (code, signal))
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


def case_small_terminal(tmux, drive, opts):
    """A terminal smaller than 80 x 24 is refused with a message, the terminal left alone."""
    tmux.start(wrapped(opts.vellmora, "NOSUCH"), drive, size=(79, 30))
    tmux.wait("the message", lambda: "the terminal is 79x30; it needs at least 80 columns and 24 rows" in tmux.text())
    expect(tmux.wait_wrapped_end(drive) == "1", "exit code for a small terminal")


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
    expect(result.returncode == 0 and result.stderr == b"vellmora: cold restart\n" and
           result.stdout == b"", "restart without a terminal: %r" % (result,))


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--vellmora", required=True)
    parser.add_argument("--keyshow", required=True)
    opts = parser.parse_args()
    opts.vellmora, opts.keyshow = os.path.abspath(opts.vellmora), os.path.abspath(opts.keyshow)
    if opts.case != "no_terminal" and shutil.which("tmux") is None:
        print("SKIPPED: tmux is not installed (scripts/setup installs it)")
        return SKIP
    tmux = Tmux(opts.case)
    drive = tempfile.mkdtemp(prefix="vellmora-e2e-")
    try:
        CASES[opts.case](tmux, drive, opts)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        tmux.stop()
        shutil.rmtree(drive, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""The harness of the end-to-end tests: a program in a real terminal (tmux, on a server of its own),
its screen read back as cells, and the checks every case shares.

Keys are sent by name, mouse reports as raw bytes; the screen is read back with
`capture-pane -p -e -N` and parsed by the small SGR parser below into cells (character, DOS
colours, blink). Every wait polls for a condition with a deadline; nothing sleeps a fixed time.
"""

import os
import re
import shlex
import subprocess
import time

SKIP = 77
COLS, ROWS = 80, 25
ENV = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
ENV.pop("NO_COLOR", None)  # a case that wants monochrome sets it


class Failure(Exception):
    pass


class Skipped(Exception):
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


def snapshot(folder):
    """Every file below folder with its bytes and modification time."""
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = (f.read(), os.stat(path).st_mtime_ns)
    return found


def without_tmux(case):
    """Marks a case that runs the program without a terminal, so it runs where tmux is missing."""
    case.without_tmux = True
    return case


def cell(screen, col, row):
    """The cell at col, row; a blank of the terminal's colours where the capture holds none (it
    leaves out the blanks at a row's end)."""
    if row > len(screen) or col > len(screen[row - 1]):
        return Cell(" ", None, None, False)
    return screen[row - 1][col - 1]


class Output:
    """What the program writes to the terminal, as tmux receives it (pipe-pane)."""

    def __init__(self, tmux, folder):
        self.tmux, self.path = tmux, os.path.join(folder, "output.bytes")
        open(self.path, "wb").close()
        tmux.cmd("pipe-pane", "-O", "-t", tmux.target, "cat >> %s" % shlex.quote(self.path))
        self.mark = 0

    def size(self):
        return os.path.getsize(self.path)

    def settled(self):
        """The bytes written since the last call, once the pipe has caught up with the screen."""
        last = [-1]

        def steady():
            now = self.size()
            same = now == last[0]
            last[0] = now
            return same
        self.tmux.wait("the output to settle", steady)
        written, self.mark = self.size() - self.mark, self.size()
        return written

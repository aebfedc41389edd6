"""One program on a pseudo-terminal of its own: keys go in, bytes and times come out.

A response is read until QUIET seconds pass without output once output has begun; its times are
counted from the moment the key was written. A screen model (pyte) follows the output, so that a
scenario can check where it is and find the cells that a key changed.
"""

import fcntl
import os
import select
import signal
import struct
import termios
import time
from dataclasses import dataclass

import pyte

QUIET = 0.050

# The bytes an xterm sends for a key; cursor keys depend on the cursor key mode (DECCKM).
CURSOR_KEYS = {"Up": "A", "Down": "B", "Right": "C", "Left": "D", "Home": "H", "End": "F"}
KEYS = {"PgUp": "\x1b[5~", "PgDn": "\x1b[6~", "F1": "\x1bOP", "F2": "\x1bOQ", "Esc": "\x1b",
        "Enter": "\r"}


class _Screen(pyte.Screen):
    # Private SGR forms (CSI > 4 ; 2 m asks for modified keys) set no attribute.
    def select_graphic_rendition(self, *attrs, private=False):
        if not private:
            super().select_graphic_rendition(*attrs)

    # SU and SD, which pyte lacks, as xterm does them: the scroll region's rows move up or down,
    # wherever the cursor stands, and blanks in the current colours come in.
    def scroll_up(self, count=None, *, down=False):
        count = count or 1
        top, bottom = self.margins or pyte.screens.Margins(0, self.lines - 1)
        rows = [self.buffer[y] for y in range(top, bottom + 1)]
        blank = [pyte.screens.StaticDefaultDict(self.cursor.attrs) for _ in range(min(count, len(rows)))]
        rows = blank + rows[:len(rows) - len(blank)] if down else rows[len(blank):] + blank
        for y, line in zip(range(top, bottom + 1), rows):
            self.buffer[y] = line
        self.dirty.update(range(top, bottom + 1))

    def scroll_down(self, count=None):
        self.scroll_up(count, down=True)


class _Stream(pyte.ByteStream):
    csi = dict(pyte.ByteStream.csi, S="scroll_up", T="scroll_down")


@dataclass
class Response:
    bytes: int = 0
    first: float | None = None  # seconds from the key to the first byte, None when nothing came
    last: float | None = None  # ... to the last byte before the quiet
    ended: bool = False  # the program ended during the response


class Session:
    def __init__(self, argv, cwd, env, cols=80, rows=25):
        self.cols, self.rows = cols, rows
        self.screen = _Screen(cols, rows)
        self.stream = _Stream(self.screen)
        self.output = bytearray()
        self.status = None
        master, slave = os.openpty()
        fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        tty = os.ttyname(slave)
        os.close(slave)
        # A session of its own, in which opening the terminal makes it the controlling one; a
        # spawn, not a fork, so that the driver's own size costs the program nothing.
        # The spawn takes the working folder from the driver's.
        here = os.getcwd()
        os.chdir(cwd)
        try:
            self.started = time.perf_counter()
            self.pid = os.posix_spawnp(argv[0], argv, env, setsid=True, file_actions=[
                (os.POSIX_SPAWN_OPEN, 0, tty, os.O_RDWR, 0),
                (os.POSIX_SPAWN_DUP2, 0, 1),
                (os.POSIX_SPAWN_DUP2, 0, 2),
            ])
        finally:
            os.chdir(here)
        self.fd = master

    def first_screen(self, limit=10.0):
        """The response to starting the program."""
        return self._read(self.started, limit)

    def press(self, keys, limit=10.0):
        """Writes keys (bytes, text, or a key's name) in one write and reads the response."""
        if isinstance(keys, str):
            keys = self.key(keys) if keys in KEYS or keys in CURSOR_KEYS else keys.encode()
        since = time.perf_counter()
        os.write(self.fd, keys)
        return self._read(since, limit)

    def key(self, name):
        if name in KEYS:
            return KEYS[name].encode()
        application = self.output.rfind(b"\x1b[?1h") > self.output.rfind(b"\x1b[?1l")
        return ("\x1bO" if application else "\x1b[").encode() + CURSOR_KEYS[name].encode()

    def _read(self, since, limit):
        response = Response()
        while self.status is None:
            now = time.perf_counter()
            deadline = since + limit if response.first is None else since + response.last + QUIET
            if now >= deadline:
                break
            ready, _, _ = select.select([self.fd], [], [], deadline - now)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 1 << 16)
            except OSError:
                data = b""
            at = time.perf_counter() - since
            if not data:
                self._reap()
                response.ended = True
                break
            if response.first is None:
                response.first = at
            response.last = at
            response.bytes += len(data)
            self.output += data
            self.stream.feed(data)
        return response

    def wait_end(self, limit=10.0):
        """Reads until the program ends; kills it when it has not ended within limit."""
        deadline = time.perf_counter() + limit
        while self.status is None and time.perf_counter() < deadline:
            self._read(time.perf_counter(), deadline - time.perf_counter())
        if self.status is None:
            self.kill()
        return self.status

    def kill(self):
        if self.status is None:
            os.kill(self.pid, signal.SIGKILL)
            self._reap()

    def _reap(self):
        if self.status is None:
            _, status = os.waitpid(self.pid, 0)
            self.status = os.waitstatus_to_exitcode(status)
            os.close(self.fd)

    def peak_rss_kib(self):
        """The program's peak resident size so far (its own, since its exec)."""
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return None

    # The screen model.

    def row_text(self, row):
        """Screen row (1-based) as text."""
        line = self.screen.buffer[row - 1]
        return "".join(line[col].data for col in range(self.cols))

    def texts(self):
        """Every row's text, top to bottom."""
        return [self.row_text(row) for row in range(1, self.rows + 1)]

    def find(self, text):
        """(col, row), 1-based, where text first stands on the screen, or None."""
        for row in range(1, self.rows + 1):
            col = self.row_text(row).find(text)
            if col >= 0:
                return col + 1, row
        return None

    def cells(self):
        """A copy of the screen: per row, per column (glyph, attributes)."""
        return [[(c.data, c.fg, c.bg, c.bold, c.reverse, c.underscore) for c in
                 (self.screen.buffer[row][col] for col in range(self.cols))]
                for row in range(self.rows)]

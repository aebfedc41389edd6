"""A large bracketed paste into the editor (run bench/paste): the CPU the program spends on it and
how soon an Esc typed behind it is answered.

The menu of a scratch copy of demo/ opens the first entry's .BAT in the editor (F1); the paste is
one line of text without line ends, poured into an 80x25 pseudo-terminal as fast as it takes it,
and Esc follows. The editor must ask whether to quit the changed text; N keeps it, Ctrl-F2 saves
it, Esc leaves the menu. The saved file's first line is the paste's start, as much as a line holds,
before the line that was there: the keys came in order and none was lost before the line was full. The goal is on the whole run's CPU time (the start, the paste and the save); the
exit status is 1 when it is missed.
"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import struct
import sys
import tempfile
import termios
import time
from pathlib import Path

MB = 1 << 20
CPU_GOAL_S = 5.0  # for 50 MB
PATTERN = b"abcdefghijklmnopqrstuvwxyz0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ"


class Failed(Exception):
    pass


class Run:
    """The program on a pseudo-terminal of its own, its output read as it comes."""

    def __init__(self, argv, cwd, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.execve(argv[0], argv, env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.output = b""
        self.seen = 0  # how far the waits have looked: send() reads on while it writes

    def read(self, timeout=0.0):
        """What the program wrote within timeout; False once it has closed the terminal."""
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 1 << 16)
        except OSError:
            return False
        self.output += data
        return bool(data)

    def wait_for(self, text, limit=30.0):
        """Reads until text appears in the output after what the last wait found, which includes
        what the program answered while the keys before this call were sent."""
        deadline = time.monotonic() + limit
        while (found := self.output.find(text, self.seen)) < 0:
            if time.monotonic() > deadline or not self.read(0.05):
                raise Failed("no %r on the screen" % text)
        self.seen = found + len(text)
        return time.monotonic()

    def send(self, data):
        data = memoryview(data)
        while data:
            _, writable, _ = select.select([], [self.fd], [], 0.05)
            if writable:
                try:
                    data = data[os.write(self.fd, data[: 1 << 16]):]
                except BlockingIOError:
                    pass
            self.read()

    def end(self):
        """The exit status and the CPU seconds of the run, user and system."""
        while self.read(0.2):
            pass
        _, status, usage = os.wait4(self.pid, 0)
        return status, usage.ru_utime + usage.ru_stime


def measure(program, megabytes):
    with tempfile.TemporaryDirectory() as folder:
        drive = Path(folder) / "drive"
        shutil.copytree(Path(__file__).resolve().parent.parent / "demo", drive)
        first_line = (drive / "BOOT" / "CLEAN.BAT").read_bytes().split(b"\r\n")[0]
        env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": os.environ["PATH"],
               "HOME": folder, "VELLMORA_DRIVE": str(drive)}
        run = Run([str(Path(program).resolve())], drive / "BOOT", env)
        run.wait_for(b"Clean boot")
        run.send(b"\x1bOP")  # F1
        run.wait_for(b"Line:")
        text = PATTERN * (int(megabytes * MB) // len(PATTERN))
        started = time.monotonic()
        run.send(b"\x1b[200~" + text + b"\x1b[201~")
        last_byte = time.monotonic()
        run.send(b"\x1b")
        answered = run.wait_for(b"Quit anyway?")
        run.send(b"n")
        run.send(b"\x1b[1;5Q")  # Ctrl-F2: save, back to the menu
        run.wait_for(b"Clean boot")
        run.send(b"\x1b")
        status, cpu = run.end()
        saved = (drive / "BOOT" / "CLEAN.BAT").read_bytes().split(b"\r\n")[0]
        taken = len(saved) - len(first_line)
        if taken <= 0 or saved != text[:taken] + first_line:
            raise Failed("the saved line is %r, not the paste's start before %r"
                         % (saved, first_line))
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 1:
            raise Failed("vellmora's status %r after Esc in the menu" % status)
        return {"through": last_byte - started, "esc": answered - last_byte, "cpu": cpu}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the vellmora binary")
    parser.add_argument("--megabytes", type=float, default=50)
    parser.add_argument("--smoke", action="store_true", help="one small paste, no goal")
    opts = parser.parse_args()
    megabytes = 1 if opts.smoke else opts.megabytes
    try:
        figures = measure(opts.program, megabytes)
    except Failed as failure:
        print("bench/paste: %s" % failure)
        return 2
    print("a %g MB paste into the editor: through in %.2f s, %.2f s of CPU for the whole run, "
          "Esc answered %.3f s after the paste's last byte"
          % (megabytes, figures["through"], figures["cpu"], figures["esc"]))
    if opts.smoke:
        return 0
    goal = CPU_GOAL_S * megabytes / 50
    met = figures["cpu"] <= goal
    print("goal: CPU <= %.2f s: %s" % (goal, "met" if met else "MISSED"))
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())

"""A terminal that goes away, one that reads nothing, and a paste larger than any backlog.

These cases hold the terminal themselves (a pseudo-terminal of their own, not tmux), so that they
can close it under the program, stop reading what it writes, and pour input in faster than a
terminal emulator would. Each prints its figures: the time to end, the CPU time spent, the peak
memory.
"""

import errno
import fcntl
import os
import resource
import select
import signal
import struct
import subprocess
import termios
import time
import zlib

from harness import *
from flows import *


class Pty:
    """The program on a pseudo-terminal of its own, which is its controlling terminal, its
    standard error going to a file. ignore: signals it is started with ignored (as nohup leaves
    SIGHUP); block: signals it is started with blocked."""

    def __init__(self, argv, cwd, env, cols=80, rows=25, ignore=(), block=()):
        self.master, slave = os.openpty()
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.settings = termios.tcgetattr(slave)
        self.slave = slave  # kept, so that the settings can be read after the run
        self.stderr = os.path.join(cwd, "stderr.txt")
        self.output = bytearray()
        self.status = self.usage = None
        self.peak = 0.0
        kept = {sig: signal.signal(sig, signal.SIG_IGN) for sig in ignore}
        core = resource.getrlimit(resource.RLIMIT_CORE)
        resource.setrlimit(resource.RLIMIT_CORE, (0, core[1]))
        here = os.getcwd()
        os.chdir(cwd)
        try:
            self.pid = os.posix_spawn(argv[0], argv, env, setsid=True, setsigmask=set(block),
                                      file_actions=[
                                          (os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
                                          (os.POSIX_SPAWN_DUP2, 0, 1),
                                          (os.POSIX_SPAWN_OPEN, 2, self.stderr,
                                           os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)])
        finally:
            os.chdir(here)
            resource.setrlimit(resource.RLIMIT_CORE, core)
            for sig, handler in kept.items():
                signal.signal(sig, handler)
        os.set_blocking(self.master, False)

    def read(self):
        """All the program has written so far (the terminal once gone gives nothing more)."""
        try:
            while True:
                data = os.read(self.master, 65536)
                if not data:
                    break
                self.output += data
        except OSError as error:
            if error.errno not in (errno.EAGAIN, errno.EIO):
                raise
        return self.output

    def wait_output(self, what, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while text.encode() not in self.read():
            if self.ended() or time.monotonic() > deadline:
                raise Failure("no %s on the terminal; it shows %r" % (what, bytes(self.output[-300:])))
            select.select([self.master], [], [], 0.05)

    def send(self, data):
        os.write(self.master, data)

    def ended(self):
        if self.status is None:
            pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid:
                self.status, self.usage = status, usage
        return self.status is not None

    def wait_end(self, timeout, drain=False):
        """Seconds until the program ended; a failure when it is still alive after timeout."""
        started = time.monotonic()
        while not self.ended():
            if time.monotonic() - started > timeout:
                os.kill(self.pid, signal.SIGKILL)
                _, self.status, self.usage = os.wait4(self.pid, 0)
                raise Failure("still running %.1f s later" % timeout)
            if drain:
                self.read()
            time.sleep(0.005)
        return time.monotonic() - started

    def peak_memory(self):
        """The program's peak resident memory so far, in MiB (its own: the rusage of a spawned
        child counts the spawning process's memory too)."""
        try:
            with open("/proc/%d/status" % self.pid) as f:
                kib = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
        except (OSError, StopIteration):
            return 0.0
        self.peak = max(self.peak, kib / 1024)
        return self.peak

    def cpu(self):
        return self.usage.ru_utime + self.usage.ru_stime

    def signalled(self):
        return os.WTERMSIG(self.status) if os.WIFSIGNALED(self.status) else None

    def close(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass
        if not self.ended():
            os.kill(self.pid, signal.SIGKILL)
            _, self.status, self.usage = os.wait4(self.pid, 0)


def menu_on_pty(drive, opts, **kwargs):
    boot = copy_demo(drive)
    run = Pty([opts.vellmora], boot, dict(ENV, VELLMORA_DRIVE=drive, TERM="xterm-256color"),
              **kwargs)
    run.wait_output("menu", "Configurations")
    return run


def menu_with_output_stopped(drive, opts, **kwargs):
    """The menu on a terminal whose output is then stopped (as XOFF or a stopped emulator stops
    it), and a Down, whose frame the program cannot write."""
    run = menu_on_pty(drive, opts, **kwargs)
    termios.tcflow(run.slave, termios.TCOOFF)
    run.send(b"\x1b[B")

    # Blocked: the Down was read, and the program sleeps, which it does only when its frame is
    # out or cannot go out.
    def blocked():
        unread = struct.unpack("i", fcntl.ioctl(run.slave, termios.FIONREAD, b"\0" * 4))[0]
        with open("/proc/%d/stat" % run.pid) as f:
            return unread == 0 and f.read().rsplit(")", 1)[1].split()[0] == "S"
    deadline = time.monotonic() + 10
    while not blocked():
        if run.ended() or time.monotonic() > deadline:
            raise Failure("the program never blocked on its output")
        time.sleep(0.005)
    return run


@without_tmux
def case_lost_terminal(tmux, drive, opts):
    """The terminal closes under the menu: the program ends as a hang-up ends it, within a second
    and without spinning, whether SIGHUP is left as it is, ignored (nohup) or blocked, and also
    when the terminal had stopped reading its output before."""
    for name, start in (("SIGHUP as it is", lambda: menu_on_pty(drive, opts)),
                        ("SIGHUP ignored", lambda: menu_on_pty(drive, opts, ignore=[signal.SIGHUP])),
                        ("SIGHUP blocked", lambda: menu_on_pty(drive, opts, block=[signal.SIGHUP])),
                        ("SIGHUP ignored, output stopped",
                         lambda: menu_with_output_stopped(drive, opts, ignore=[signal.SIGHUP]))):
        run = start()
        os.close(run.slave)
        os.close(run.master)
        try:
            took = run.wait_end(5.0)
        except Failure as failure:
            raise Failure("%s: %s" % (name, failure))
        print("%s: ended %.3f s after the terminal closed, %.3f s of CPU in all"
              % (name, took, run.cpu()))
        expect(run.signalled() == signal.SIGHUP, "%s: status %r" % (name, run.status))
        expect(took < 1.0, "%s: ended only %.2f s after the terminal closed" % (name, took))
        expect(run.cpu() < 0.5, "%s: %.2f s of CPU" % (name, run.cpu()))


@without_tmux
def case_blocked_output(tmux, drive, opts):
    """While the terminal reads none of the program's output, SIGTERM, SIGHUP and SIGQUIT end the
    program within a second, as the signal ends it, and the terminal's settings are as before."""
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
        run = menu_with_output_stopped(drive, opts)
        try:
            os.kill(run.pid, number)
            took = run.wait_end(5.0)
            print("signal %d with the output blocked: ended after %.3f s" % (number, took))
            expect(run.signalled() == number, "signal %d: status %r" % (number, run.status))
            expect(took < 1.0, "signal %d: ended only after %.2f s" % (number, took))
            expect(termios.tcgetattr(run.slave) == run.settings,
                   "signal %d: the terminal's settings are not as before" % number)
        finally:
            run.close()


PASTE_BYTES = 50 << 20


@without_tmux
def case_huge_paste(tmux, drive, opts):
    """A 50 MB paste, poured in as fast as the terminal takes it: every key arrives, in order,
    the F10 typed after it ends the program, and the peak memory stays under 64 MiB."""
    tally = os.path.join(drive, "tally.txt")
    # AddressSanitizer keeps freed blocks back (256 MB by default), which is not the program's
    # memory; with a small quarantine the sanitizer build is measured too.
    asan = ":".join(filter(None, [ENV.get("ASAN_OPTIONS"), "quarantine_size_mb=16"]))
    run = Pty([opts.keyshow, "tally=" + tally], drive,
              dict(ENV, TERM="xterm-256color", ASAN_OPTIONS=asan))
    try:
        run.wait_output("keyshow", "keyshow")
        pattern = b"abcdefghijklmnopqrstuvwxyz0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ"
        text = pattern * (PASTE_BYTES // len(pattern))
        data = memoryview(b"\x1b[200~" + text + b"\x1b[201~" + b"\x1b[21~")  # then F10
        started = time.monotonic()
        while data and not run.ended():
            # The terminal's buffer takes what it can; the program's output is read meanwhile.
            _, writable, _ = select.select([], [run.master], [], 0.1)
            if writable:
                try:
                    data = data[os.write(run.master, data[:65536]):]
                except BlockingIOError:
                    pass
            run.read()
            run.peak_memory()
            if time.monotonic() - started > 100:
                raise Failure("%d of %d bytes taken after 100 s" % (len(text) - len(data), len(text)))
        run.peak_memory()
        run.wait_end(20.0, drain=True)
        took = time.monotonic() - started
        peak = run.peak
        print("a %d MB paste: through in %.1f s, %.1f s of CPU, peak memory %.1f MiB"
              % (PASTE_BYTES >> 20, took, run.cpu(), peak))
        expect(run.status == 0, "keyshow's status %r" % run.status)
        with open(tally) as f:
            count, digest = f.read().split()
        expect(int(count) == len(text), "%s of %d pasted keys arrived" % (count, len(text)))
        expect(digest == "%08x" % zlib.crc32(text), "the keys arrived changed or out of order")
        expect(peak < 64, "peak memory %.1f MiB" % peak)
    finally:
        run.close()


@without_tmux
def case_editor_message_on_stderr(tmux, drive, opts):
    """With a one-entry catalogue the menu's window has one row, from which the editor's message
    scrolls away: exit code 1, and the message on standard error once the terminal is back."""
    with open(os.path.join(drive, "VELLMORA.CFG"), "wb") as f:
        f.write(b"ONE\r\nThe only one\r\nOne entry alone.\r\n")
    with open(os.path.join(drive, "ONE.BAT"), "wb") as f:
        f.write(b"REM " + b"x" * 70000 + b"\r\n")
    run = Pty([opts.vellmora], drive, dict(ENV, VELLMORA_DRIVE=drive, TERM="xterm-256color"))
    try:
        run.wait_output("menu", "One entry alone.")
        run.send(b"\x1bOP")  # F1
        run.wait_end(5.0, drain=True)
        expect(os.WIFEXITED(run.status) and os.WEXITSTATUS(run.status) == 1,
               "status %r" % run.status)
        with open(run.stderr) as f:
            stderr = f.read()
        expect(stderr == "vellmora: ONE.BAT is too large to edit\n", "standard error: %r" % stderr)
        expect(termios.tcgetattr(run.slave) == run.settings, "the terminal's settings changed")
    finally:
        run.close()


@without_tmux
def case_break_without_terminal(tmux, drive, opts):
    """Without a terminal, SIGINT is Ctrl-Break as in one: it ends a long copy at its next DOS call
    with exit code 255 and no restart, the old start-up file whole, no temporary file left."""
    with open(os.path.join(drive, "AUTOEXEC.BAT"), "wb") as f:
        f.write(b"@ECHO OLD\r\n")
    with open(os.path.join(drive, "GAMES.BAT"), "wb") as f:
        f.truncate(400 << 20)  # a hole: seconds to copy, nothing on the disk
    source = os.path.join(os.path.realpath(drive), "GAMES.BAT")
    # SIGINT as a shell without job control may have left it ignored: as an interactive one has it.
    child = subprocess.Popen([opts.vellmora, "GAMES"], cwd=drive, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=dict(ENV, VELLMORA_DRIVE=drive, VELLMORA_RESTART="echo restart"),
                             preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))

    def copying():
        try:
            return any(os.readlink("/proc/%d/fd/%s" % (child.pid, fd)) == source
                       for fd in os.listdir("/proc/%d/fd" % child.pid))
        except OSError:
            return False
    deadline = time.monotonic() + 10
    while not copying():
        expect(child.poll() is None and time.monotonic() < deadline, "the copy never started")
        time.sleep(0.005)
    child.send_signal(signal.SIGINT)
    try:
        stdout, stderr = child.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        child.kill()
        raise Failure("still copying 10 s after SIGINT")
    expect(child.returncode == 255, "exit code %d after SIGINT during the copy" % child.returncode)
    expect(b"restart" not in stdout, "the restart ran: %r" % stdout)
    expect(b"vellmora: Ctrl-Break: no start-up file was replaced\n" in stderr,
           "standard error: %r" % stderr)
    with open(os.path.join(drive, "AUTOEXEC.BAT"), "rb") as f:
        expect(f.read() == b"@ECHO OLD\r\n", "AUTOEXEC.BAT changed")
    names = sorted(os.listdir(drive))
    expect(names == ["AUTOEXEC.BAT", "GAMES.BAT"], "files: %r" % names)

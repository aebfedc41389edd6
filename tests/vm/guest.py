"""One boot of the guest: QEMU under software emulation (TCG) with the kernel, an initramfs made
for the boot, and disks named by their serial numbers, from which /init finds them.

TCG is the default, and KVM is used only when VELLMORA_VM_ACCEL=kvm asks for it: on some hosts
/dev/kvm opens but is itself a guest's paravirtual KVM, on which a stock kernel never reaches user
space.
"""

import os
import re
import shlex
import shutil
import subprocess
import tarfile
import time

import initramfs
import kernel as kernels
from harness import Failure, Skipped

HERE = os.path.dirname(os.path.abspath(__file__))
RESULTS_SIZE = 16 << 20
MEMORY_MIB = 512


def qemu():
    path = shutil.which("qemu-system-x86_64")
    if not path:
        raise Skipped("no QEMU (scripts/setup test installs qemu-system-x86)")
    return path


class Boot:
    """A guest to be booted once: disks are added, then the plan's lines, then it runs."""

    def __init__(self, work, build_dir):
        self.work = work
        os.makedirs(work, exist_ok=True)
        self.qemu = qemu()
        self.kernel = kernels.kernel(os.path.join(build_dir, "tests/vm/kernel"))
        self.archive = initramfs.base(self.kernel)
        self.archive.host_file("init", os.path.join(HERE, "init.sh"), 0o755)
        self.archive.file("modules", " ".join(kernels.LOADED).encode())
        self.disks = []
        self.plan = []
        self.seconds = self.peak_mib = None

    def program(self, name, host_path):
        """A program in the guest's /opt/vellmora, on the PATH of the plan's lines."""
        self.archive.program("opt/vellmora/" + name, host_path, self.work)

    def host_program(self, name):
        """A program of the host's, for the guest's plan (mkfs.fat and fsck.fat, say)."""
        path = shutil.which(name)
        if not path:
            raise Skipped("no %s on the host (scripts/setup test installs it)" % name)
        self.archive.host_file("usr/sbin/" + name, path, 0o755)
        for library in initramfs.libraries(path):
            self.archive.host_file(library, os.path.realpath(library), 0o755)

    def disk(self, name, path):
        self.disks.append((name, path))

    def command_line(self, console):
        results = os.path.join(self.work, "results.img")
        with open(results, "wb") as f:
            f.truncate(RESULTS_SIZE)
        initrd = os.path.join(self.work, "initrd.cpio")
        self.archive.file("plan", "\n".join(self.plan).encode("latin-1") + b"\n")
        self.archive.write(initrd)
        accel = os.environ.get("VELLMORA_VM_ACCEL", "tcg")
        args = [self.qemu, "-accel", accel, "-m", str(MEMORY_MIB), "-nodefaults", "-no-reboot",
                "-display", "none", "-kernel", self.kernel.vmlinuz, "-initrd", initrd,
                "-append", "console=ttyS0 quiet panic=-1", *console]
        for number, (name, path) in enumerate(self.disks + [("results", results)]):
            args += ["-drive", "file=%s,format=raw,if=none,id=d%d" % (path, number),
                     "-device", "virtio-blk-pci,drive=d%d,serial=%s" % (number, name)]
        return args

    def run(self, timeout=120):
        """Boots the guest without a terminal (its console in a file) and waits for the end."""
        log = os.path.join(self.work, "console.log")
        args = self.command_line(["-chardev", "file,id=s0,path=" + log, "-serial", "chardev:s0"])
        started = time.monotonic()
        with open(os.path.join(self.work, "qemu.err"), "wb") as errors:
            process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=errors)
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() - started > timeout:
                process.kill()
                os.wait4(process.pid, 0)
                raise Failure("the guest did not end within %d s; its console:\n%s"
                              % (timeout, self.console()))
            time.sleep(0.05)
        self.seconds = time.monotonic() - started
        self.peak_mib = usage.ru_maxrss / 1024
        if os.waitstatus_to_exitcode(status) != 0:
            raise Failure("QEMU ended with status %d: %s" % (os.waitstatus_to_exitcode(status),
                                                              self.qemu_errors()))
        return self.finish()

    def run_on_terminal(self, tmux, drive, timeout=120):
        """Boots the guest in tmux with the serial line as the pane's terminal: every key reaches
        the guest, Ctrl-A (QEMU's escape) and Ctrl-C too. drive(tmux, console) types and reads
        while the guest runs (console() is all the line has carried so far, also what a program's
        own screen has hidden from the pane meanwhile); then the guest's end is waited for."""
        log = os.path.join(self.work, "console.log")
        args = self.command_line(["-chardev", "stdio,id=s0,signal=off,logfile=" + log,
                                  "-serial", "chardev:s0"])
        memory, status = (os.path.join(self.work, name) for name in ("qemu.mem", "qemu.status"))
        # GNU time for QEMU's peak memory, where it is installed.
        measure = ["/usr/bin/time", "-f", "%M", "-o", memory]
        if not os.path.exists(measure[0]):
            measure = []
        command = "%s 2>qemu.err; echo $? >%s" % (shlex.join(measure + args), status)
        started = time.monotonic()
        tmux.start(command, self.work)
        try:
            drive(tmux, self.console)
            tmux.wait("the guest to power off", lambda: os.path.exists(status), timeout)
        finally:
            tmux.stop()
        self.seconds = time.monotonic() - started
        with open(status) as f:
            if f.read().strip() != "0":
                raise Failure("QEMU failed: " + self.qemu_errors())
        if measure:
            with open(memory) as f:
                self.peak_mib = int(f.read().split()[-1]) / 1024
        return self.finish()

    def finish(self):
        if "vm: status 0" not in self.console():
            raise Failure("the guest did not finish its plan; its console:\n" + self.console())
        results = {}
        with tarfile.open(os.path.join(self.work, "results.img"), "r:") as tar:
            for member in tar:
                if member.isfile():
                    results[os.path.normpath(member.name)] = tar.extractfile(member).read()
        return results

    def console(self):
        try:
            with open(os.path.join(self.work, "console.log"), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def qemu_errors(self):
        with open(os.path.join(self.work, "qemu.err"), "rb") as f:
            return f.read().decode("utf-8", "replace").strip()

    def timing(self):
        memory = "%.0f MiB" % self.peak_mib if self.peak_mib else "not measured (no GNU time)"
        up = re.search(r"^vm: up ([0-9.]+) s", self.console(), re.M)
        return "the guest ran %.1f s (its /init began at %s s), QEMU's peak memory %s" % (
            self.seconds, up.group(1) if up else "?", memory)

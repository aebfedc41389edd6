"""The guest's whole file system, as the initramfs the kernel unpacks into memory: busybox, the
kernel's modules, the programs under test with the libraries ldd names for them (and the one the
platform loads itself), and the files a boot's cases need. The cloud kernel has no 9p, so nothing
is shared with the host at run time.

The archive is the kernel's "newc" cpio format, written here; it is left uncompressed, as
unpacking in the guest costs less than decompressing under emulation.
"""

import os
import re
import stat
import subprocess

from harness import Skipped


# A library the platform loads itself when it needs it (the backups' digests), so ldd does not
# name it.
LOADED = ["/lib/x86_64-linux-gnu/libcrypto.so.3"]


class Archive:
    def __init__(self):
        self.entries = {}  # guest path -> (mode, data)

    def folder(self, path):
        parts = path.strip("/").split("/")
        for i in range(1, len(parts) + 1):
            self.entries.setdefault("/".join(parts[:i]), (stat.S_IFDIR | 0o755, b""))

    def file(self, path, data, mode=0o644):
        path = path.strip("/")
        self.folder(os.path.dirname(path))
        self.entries[path] = (stat.S_IFREG | mode, data)

    def link(self, path, target):
        path = path.strip("/")
        self.folder(os.path.dirname(path))
        self.entries[path] = (stat.S_IFLNK | 0o777, target.encode())

    def host_file(self, path, host_path, mode=None):
        with open(host_path, "rb") as f:
            data = f.read()
        self.file(path, data, mode if mode is not None else os.stat(host_path).st_mode & 0o777)

    def tree(self, path, host_folder):
        for top, _, names in os.walk(host_folder):
            for name in names:
                host_path = os.path.join(top, name)
                relative = os.path.relpath(host_path, host_folder)
                self.host_file(os.path.join(path, relative), host_path)

    def program(self, path, host_path, strip_into):
        """A program at path in the guest, with the shared libraries it loads at their host paths.
        Debug information is stripped on the way: it is most of a debug build's size."""
        stripped = os.path.join(strip_into, os.path.basename(path))
        subprocess.run(["objcopy", "--strip-debug", host_path, stripped], check=True)
        self.host_file(path, stripped, 0o755)
        for library in libraries(host_path) + [l for l in LOADED if os.path.exists(l)]:
            self.host_file(library, os.path.realpath(library), 0o755)

    def write(self, out_path):
        with open(out_path, "wb") as out:
            for number, (path, (mode, data)) in enumerate(sorted(self.entries.items()), 1):
                out.write(header(path, mode, len(data), number) + data + padding(len(data)))
            out.write(header("TRAILER!!!", 0, 0, 0))


def header(path, mode, size, inode):
    name = path.encode() + b"\0"
    fields = [inode, mode, 0, 0, 1, 0, size, 0, 0, 0, 0, len(name), 0]
    head = b"070701" + b"".join(b"%08X" % f for f in fields) + name
    return head + padding(len(head))


def padding(size):
    return b"\0" * (-size % 4)


def libraries(program):
    out = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
    # "libc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x...)" and the loader on a line of its own.
    return re.findall(r"(/\S+) \(0x", out)


def busybox():
    """The host's busybox, which must be the static one: the guest has no libraries of its own."""
    path = "/bin/busybox"
    if not os.path.exists(path):
        raise Skipped("no busybox (scripts/setup test installs busybox-static)")
    if libraries(path):
        raise Skipped("%s is linked dynamically (scripts/setup test installs busybox-static)"
                      % path)
    return path


def base(kernel):
    """Busybox with its commands, the kernel's modules, and what a login needs to know of users."""
    archive = Archive()
    path = busybox()
    archive.host_file("bin/busybox", path, 0o755)
    applets = subprocess.run([path, "--list"], capture_output=True, text=True, check=True).stdout
    for applet in applets.split():
        if applet != "busybox":
            archive.link("bin/" + applet, "busybox")
    archive.link("sbin", "bin")
    archive.tree("lib/modules/" + kernel.version, kernel.modules)
    for folder in ("proc", "sys", "dev", "tmp", "mnt", "results"):
        archive.folder(folder)
    archive.file("etc/passwd", b"root:x:0:0:root:/root:/bin/sh\ndos:x:1000:1000:dos:/tmp:/bin/sh\n")
    archive.file("etc/group", b"root:x:0:\ndos:x:1000:\n")
    return archive

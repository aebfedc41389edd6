"""The guest's kernel: Debian's cloud kernel, fetched once as a .deb into the build folder and
unpacked there, never installed (installing it would run the host's initramfs hooks).

Only the kernel image and the modules the guest loads are taken out of the package. The package
has no modules.dep, so one is made for that small tree (busybox's depmod), and the guest's modprobe
finds each module's dependencies from it instead of from an order kept here by hand.
"""

import fcntl
import glob
import os
import subprocess

from harness import Skipped

META_PACKAGE = "linux-image-cloud-amd64"

# The modules the guest loads: the disks (virtio over PCI), the two FAT drivers, the character
# sets the mounts name (Debian's FAT default is ascii: without it no FAT mount succeeds, even
# with utf8=1), and loop devices for the images that the tests mount inside the guest.
MODULES = [
    "drivers/virtio/virtio.ko", "drivers/virtio/virtio_ring.ko", "drivers/virtio/virtio_pci*.ko",
    "drivers/block/virtio_blk.ko", "drivers/block/loop.ko",
    "fs/fat/fat.ko", "fs/fat/vfat.ko", "fs/fat/msdos.ko",
    "fs/nls/nls_cp437.ko", "fs/nls/nls_ascii.ko", "fs/nls/nls_utf8.ko", "fs/nls/nls_iso8859-1.ko",
]
LOADED = ["virtio_pci", "virtio_blk", "loop", "vfat", "msdos",
          "nls_cp437", "nls_ascii", "nls_utf8", "nls_iso8859-1"]


class Kernel:
    def __init__(self, vmlinuz, modules, version):
        self.vmlinuz = vmlinuz    # the kernel image QEMU boots
        self.modules = modules    # lib/modules/VERSION as a folder on the host
        self.version = version


def run(args, what):
    result = subprocess.run(args, capture_output=True, text=True)
    if result.returncode != 0:
        raise Skipped("%s: %s" % (what, (result.stderr or result.stdout).strip()))
    return result.stdout


def package_name():
    """The versioned package the meta package stands for, as apt knows it now."""
    out = run(["apt-cache", "depends", META_PACKAGE], "apt-cache cannot name the kernel package")
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("Depends: linux-image-"):
            return line.split(": ", 1)[1]
    raise Skipped("apt-cache names no kernel for %s" % META_PACKAGE)


def fetch(folder):
    """The .deb in folder, fetched on the first run only."""
    found = glob.glob(os.path.join(folder, "linux-image-*.deb"))
    if found:
        return found[0]
    package = package_name()
    # apt-get download leaves a partly fetched file under its own name; a folder of its own keeps
    # that from passing for a whole package on the next run.
    partial = os.path.join(folder, "partial")
    os.makedirs(partial, exist_ok=True)
    result = subprocess.run(["apt-get", "-q", "download", package], cwd=partial,
                            capture_output=True, text=True)
    debs = glob.glob(os.path.join(partial, "*.deb"))
    if result.returncode != 0 or not debs:
        errors = [line for line in result.stderr.splitlines() if line.startswith("E:")]
        raise Skipped("apt-get download %s failed: %s (stale package lists? apt-get update)"
                      % (package, " ".join(errors) or "no .deb"))
    deb = os.path.join(folder, os.path.basename(debs[0]))
    os.rename(debs[0], deb)
    os.rmdir(partial)
    return deb


def unpack(deb, folder):
    tree = os.path.join(folder, "tree")
    if not os.path.isdir(tree):
        staging = tree + ".new"
        subprocess.run(["rm", "-rf", staging], check=True)
        os.makedirs(staging)
        patterns = ["./boot/vmlinuz-*"] + ["./lib/modules/*/kernel/" + m for m in MODULES]
        tarfile = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE)
        run_tar = subprocess.run(["tar", "-x", "-C", staging, "--wildcards", *patterns],
                                 stdin=tarfile.stdout, capture_output=True, text=True)
        tarfile.wait()
        if tarfile.returncode != 0 or run_tar.returncode != 0:
            raise Skipped("cannot unpack %s: %s" % (deb, run_tar.stderr.strip()))
        version = os.listdir(os.path.join(staging, "lib/modules"))[0]
        run(["busybox", "depmod", "-b", staging, version], "depmod of the kernel's modules")
        os.rename(staging, tree)
    vmlinuz = glob.glob(os.path.join(tree, "boot/vmlinuz-*"))[0]
    version = os.listdir(os.path.join(tree, "lib/modules"))[0]
    return Kernel(vmlinuz, os.path.join(tree, "lib/modules", version), version)


def kernel(folder):
    """The kernel, from folder or fetched into it. Tests running side by side share one fetch."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        return unpack(fetch(folder), folder)

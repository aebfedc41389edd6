"""Disk images: vellmora-image on FAT12, FAT16 and FAT32 volumes made here with sfdisk, mkfs.fat
and mtools, judged by mtools and fsck.fat (and, for the images DOSBox reads, by DOSBox's DOS)."""

import fcntl
import hashlib
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

from harness import *
from flows import *


MTOOLS = dict(ENV, MTOOLS_SKIP_CHECK="1")
SECTOR = 512


def need(*tools):
    for tool in tools:
        if shutil.which(tool) is None:
            raise Skipped("%s is not installed (scripts/setup installs it)" % tool)


def run(args, **kwargs):
    kwargs.setdefault("env", MTOOLS)
    return subprocess.run(args, capture_output=True, **kwargs)


def checked(args, **kwargs):
    result = run(args, **kwargs)
    expect(result.returncode == 0, "%s: %r" % (" ".join(args), result.stderr))
    return result.stdout


class Image:
    """A disk image file with one FAT volume: partitioned (an MBR with one partition starting at
    sector `start`, in the table's entry `entry`) or not (start None)."""

    def __init__(self, path, bits, mib, start=None, kind=None, entry=1):
        self.path, self.bits, self.start = path, bits, start
        self.offset = (start or 0) * SECTOR
        with open(path, "wb") as f:
            f.truncate(int(mib * 1024 * 1024))
        if start is not None:
            kind = kind or {12: "01", 16: "06", 32: "0c"}[bits]
            checked(["sfdisk", "-q", path], input=b"%s%d : start=%d, type=%s\n"
                    % (path.encode(), entry, start, kind.encode()))
        if bits:
            checked(["mkfs.fat", "-F", str(bits), *(["-s", "1"] if bits == 32 else []),
                     "--offset", str(start or 0), path])

    def volume(self):
        return "%s@@%d" % (self.path, self.offset)

    def put(self, folder, name, data, when):
        """A file of the volume with its date, as a DOS machine would have left it."""
        local = os.path.join(os.path.dirname(self.path), "put.tmp")
        with open(local, "wb") as f:
            f.write(data)
        os.utime(local, (when, when))
        if folder and run(["mdir", "-b", "-i", self.volume(), "::/%s/" % folder]).returncode:
            checked(["mmd", "-i", self.volume(), "::/" + folder])
        checked(["mcopy", "-o", "-m", "-i", self.volume(), local,
                 "::/%s%s" % (folder + "/" if folder else "", name)])
        os.remove(local)

    def listing(self):
        """Every entry of the volume as mdir shows it (short name, extension, size, date, time,
        long name), by folder."""
        text = checked(["mdir", "-/", "-a", "-i", self.volume(), "::"]).decode("cp437")
        entries, folder = {}, None
        for line in text.split("\n"):
            if line.startswith("Directory for "):
                folder = line[len("Directory for ::"):].strip().rstrip("/")
            elif folder is not None and re.match(r"^\S.{11} +(\d+|<DIR>) ", line):
                entries[folder + "/" + line[:12].rstrip()] = line.rstrip()
        return entries

    def read(self, name):
        return checked(["mtype", "-i", self.volume(), "::" + name])

    def stamp(self, name):
        """The modification time of a file of the volume, as mtools reads it back."""
        with tempfile.TemporaryDirectory() as scratch:
            out = os.path.join(scratch, "file")
            checked(["mcopy", "-n", "-m", "-i", self.volume(), "::" + name, out])
            return int(os.stat(out).st_mtime)

    def fsck(self):
        """fsck.fat -n on the volume, cut out of the image where it has a partition table."""
        target = self.path
        if self.offset:
            target = self.path + ".volume"
            with open(self.path, "rb") as f, open(target, "wb") as out:
                f.seek(self.offset)
                shutil.copyfileobj(f, out)
        result = run(["fsck.fat", "-n", target])
        if target != self.path:
            os.remove(target)
        expect(result.returncode == 0, "fsck.fat -n on %s: %s" % (self.path, result.stdout))

    def digest(self):
        return digest(self.path)


def digest(path):
    """A file's bytes and modification time, to see that it was left alone."""
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest(), os.stat(path).st_mtime_ns


def local_time(*fields):
    return int(time.mktime((*fields, 0, 0, -1)))


OLD_AUTOEXEC = b"PATH C:\\DOS\r\n"
GAMES_BAT = b"@ECHO OFF\r\nREM games\r\n\x1aREM after the end\r\n"
GAMES_SYS = b"FILES=30\r\nBUFFERS=20\r\n"
DOS_BAT = b"@ECHO OFF\r\nREM plain DOS\r\n"
DOS_SYS = b"DOS=HIGH\r\n\x1a\x1a"
CATALOG = b"GAMES\r\nGames\r\nFor games.\r\nDOS\r\nPlain DOS\r\nNothing loaded.\r\n"
GAMES_TIME = local_time(1994, 6, 15, 13, 45, 31)  # FAT keeps 13:45:30
DOS_TIME = local_time(1996, 2, 29, 23, 59, 58)
OLD_TIME = local_time(1993, 1, 2, 3, 4, 6)


def dos_image(folder, bits, mib, start, catalogue="BOOT", name="dos.img", entry=1):
    """An image with the old \\AUTOEXEC.BAT (and no CONFIG.SYS) and the catalogue with its two
    pairs in the folder `catalogue` ("" is the root)."""
    image = Image(os.path.join(folder, name), bits, mib, start, entry=entry)
    image.put("", "AUTOEXEC.BAT", OLD_AUTOEXEC, OLD_TIME)
    for file, data, when in (("VELLMORA.CFG", CATALOG, OLD_TIME), ("GAMES.BAT", GAMES_BAT, GAMES_TIME),
                             ("GAMES.SYS", GAMES_SYS, GAMES_TIME), ("DOS.BAT", DOS_BAT, DOS_TIME),
                             ("DOS.SYS", DOS_SYS, DOS_TIME)):
        image.put(catalogue, file, data, when)
    return image


def vellmora_image(bin_dir, folder, args, env=None, **kwargs):
    """vellmora-image as installed, without a terminal; its result."""
    settings = dict(MTOOLS, PATH=bin_dir + os.pathsep + os.environ["PATH"])
    settings.pop("VELLMORA_DRIVE", None)
    settings.update(env or {})
    return subprocess.run([os.path.join(bin_dir, "vellmora-image"), *args], cwd=folder,
                          env=settings, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=60, **kwargs)


def short_name_only(line):
    """Whether an entry as mdir lists it has no long name beside its short one."""
    return line is not None and re.match(r"^\S+ +\S* +\d+ \d{4}-\d\d-\d\d +\d+:\d\d$", line)


def expect_installed(image, before, bat, sys_, when):
    """The start-up files as DOS reads them: short names only, the bytes up to the first 1Ah, the
    source's date; nothing else new or changed in the volume; a clean FAT."""
    after = image.listing()
    for name, key, data in (("/AUTOEXEC.BAT", "/AUTOEXEC BAT", bat),
                            ("/CONFIG.SYS", "/CONFIG   SYS", sys_)):
        expect(image.read(name) == data.split(b"\x1a")[0], "%s holds %r" % (name, image.read(name)))
        expect(image.stamp(name) == when - when % 2, "the date of %s" % name)
        expect(short_name_only(after.get(key)), "%s as mdir lists it: %r" % (name, after))
    changed = {k: v for k, v in after.items() if before.get(k) != v}
    expect(sorted(changed) == ["/AUTOEXEC BAT", "/CONFIG   SYS"], "changed or new: %r" % changed)
    image.fsck()


# Each layout: FAT bits, size in MiB, the partition's first sector (None: no partition table),
# the folder of the catalogue, and how the image is named on the command line.
LAYOUTS = [
    (12, 4, 63, "BOOT", "plain"),
    (12, 4, 2048, "BOOT", "folder"),
    (12, 1.40625, None, "", "plain"),  # a 1.44 MB floppy, the catalogue in its root
    (16, 16, 63, "BOOT", "offset"),
    (16, 16, 2048, "BOOT", "partition"),
    (16, 16, None, "BOOT", "plain"),
    (32, 40, 63, "BOOT", "plain"),
    (32, 40, 2048, "MENU", "partition"),
    (32, 40, None, "BOOT", "folder"),
]


@without_tmux
def case_image_direct(tmux, folder, opts):
    """Direct installs warm and cold through vellmora-image on every layout: the image holds the
    pair's files as DOS reads them, and the restart runs after the image is complete, on the
    image (VELLMORA_IMAGE) and the volume written (VELLMORA_IMAGE_VOLUME), with the kind of
    restart and no VELLMORA_DRIVE."""
    need("mtools", "mkfs.fat", "sfdisk", "fsck.fat")
    bin_dir = install(opts, folder)
    restart = {"VELLMORA_RESTART": "sh -c 'mtype -i \"$VELLMORA_IMAGE@@$0\" ::/AUTOEXEC.BAT; "
               "echo \"|${VELLMORA_DRIVE-no drive}|$VELLMORA_IMAGE_VOLUME|$1\"'"}
    for bits, mib, start, catalogue, naming in LAYOUTS:
        what = "FAT%d %s %s" % (bits, "at %s" % start if start else "unpartitioned", naming)
        place = os.path.join(folder, what.replace(" ", "_"))
        os.mkdir(place)
        image = dos_image(place, bits, mib, start, catalogue)
        name = {"plain": ["dos.img"], "offset": ["dos.img@@%d" % image.offset],
                "partition": ["--partition", "1", "dos.img"],
                "folder": ["dos.img", catalogue.lower()]}[naming]
        env = dict(restart, VELLMORA_RESTART=restart["VELLMORA_RESTART"] + " %d" % image.offset)
        volume = b"@@%d" % image.offset if naming == "offset" or not start else b"1"
        for args, bat, sys_, when, kind in ((["GAMES"], GAMES_BAT, GAMES_SYS, GAMES_TIME, "warm"),
                                            (["DOS", "/C"], DOS_BAT, DOS_SYS, DOS_TIME, "cold")):
            before = image.listing()
            result = vellmora_image(bin_dir, place, name + args, env)
            expect(result.returncode == 0, "%s %s: %r" % (what, args, result))
            expect(result.stdout == b"%s|no drive|%s|%s\n" % (bat.split(b"\x1a")[0], volume,
                                                              kind.encode()),
                   "%s %s: the restart saw %r" % (what, args, result.stdout))
            if kind == "warm":  # CONFIG.SYS is new: its name is made here
                before["/CONFIG   SYS"] = None
            expect_installed(image, before, bat, sys_, when)
            expect(os.listdir(place) == ["dos.img"], "%s: left beside the image: %r"
                   % (what, os.listdir(place)))


def read_text(path):
    """A file's text; empty while it is not there yet."""
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ""


def ended(pid):
    """Whether a process has ended: gone, or a zombie that its parent (a loaded tmux server) has
    not reaped yet. Reaped between the open and the read, its stat reads as ESRCH."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except (FileNotFoundError, ProcessLookupError):
        return True


@without_tmux
def case_image_sigkill(tmux, folder, opts):
    """A real SIGKILL to the program paused at its third write (strace stops it there: the undo
    journal and the image's first write are made, the rest not): the next run puts the image back
    byte for byte and says so, and a run after it installs the pair as DOS reads it."""
    need("mtools", "mkfs.fat", "sfdisk", "fsck.fat", "strace")
    image = dos_image(folder, 16, 16, 63)
    journal = image.path + ".vellmora-undo"
    before = image.digest()
    bin_dir = install(opts, folder)
    env = dict(MTOOLS, PATH=bin_dir + os.pathsep + os.environ["PATH"])
    env.pop("VELLMORA_DRIVE", None)
    log, said = os.path.join(folder, "strace.log"), os.path.join(folder, "said.txt")
    with open(said, "wb") as out:
        tracer = subprocess.Popen(
            ["strace", "-f", "-qq", "-o", log, "-e", "trace=pwrite64",
             "-e", "inject=pwrite64:signal=SIGSTOP:when=3",
             os.path.join(bin_dir, "vellmora-image"), "dos.img", "BOOT", "GAMES"],
            cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
            start_new_session=True)
    # strace notes the signal, and which process it holds, as the run enters the write; held
    # there, the write is not made until the run goes on, which it never does.
    held_at = re.compile(r"^(\d+) +--- SIGSTOP ", re.M)
    try:
        deadline = time.monotonic() + 60
        while not held_at.search(read_text(log)):
            expect(time.monotonic() < deadline and tracer.poll() is None,
                   "the run never reached its third write: strace %r, the run said %r"
                   % (read_text(log), read_text(said)))
            time.sleep(0.01)
        expect(os.path.exists(journal), "no undo journal while the image is written")
        os.kill(int(held_at.search(read_text(log)).group(1)), signal.SIGKILL)
        tracer.wait(timeout=30)
    finally:
        # Not the tracer alone: the run it holds would stay stopped, holding the image.
        if tracer.poll() is None:
            os.killpg(tracer.pid, signal.SIGKILL)
            tracer.wait()
    expect(image.digest()[0] != before[0], "the killed run had not written into the image")

    opened = vellmora_image(bin_dir, folder, ["dos.img", "BOOT", "NOSUCH"])
    expect(("put back as it was before a run that was cut short while writing it, from its undo "
            "journal %s" % journal).encode() in opened.stderr, "the next run: %r" % opened.stderr)
    expect(image.digest()[0] == before[0], "the image after the next run is not as before")
    expect(not os.path.exists(journal), "the journal outlived its rollback")
    image.fsck()

    result = vellmora_image(bin_dir, folder, ["dos.img", "BOOT", "GAMES"])
    expect(result.returncode == 0, "the run after: %r" % result)
    expect(image.read("/AUTOEXEC.BAT") == GAMES_BAT.split(b"\x1a")[0], "installed after")
    expect(image.read("/CONFIG.SYS") == GAMES_SYS, "CONFIG.SYS after")
    image.fsck()


@without_tmux
def case_image_backup(tmux, folder, opts):
    """VELLMORA_BACKUP (relative to the folder vellmora-image runs in) keeps the files an install
    through the image replaced, and --restore through it puts them back with their dates. The
    image's name holds what a shell would expand or run ($, `), which mtools would hand to one:
    nothing of it runs."""
    need("mtools", "mkfs.fat", "sfdisk", "fsck.fat")
    bin_dir = install(opts, folder)
    image = dos_image(folder, 16, 16, 63)
    hostile = "dos `touch RAN` $HOME.img"
    env = {"VELLMORA_BACKUP": "backups"}
    os.mkdir(os.path.join(folder, "backups"))
    for args, autoexec, when in ((["GAMES"], GAMES_BAT.split(b"\x1a")[0], GAMES_TIME),
                                 (["--restore"], OLD_AUTOEXEC, OLD_TIME)):
        os.rename(image.path, os.path.join(folder, hostile))
        result = vellmora_image(bin_dir, folder, [hostile, *args], env)
        os.rename(os.path.join(folder, hostile), image.path)
        expect(result.returncode == 0, "%s: %r" % (args, result))
        expect(image.read("/AUTOEXEC.BAT") == autoexec, "%s: %r" % (args, image.read("/AUTOEXEC.BAT")))
        expect(image.stamp("/AUTOEXEC.BAT") == when - when % 2, "%s: the date" % args)
        expect(b"/tmp/vellmora-image." not in result.stderr,
               "the messages name the working copy: %r" % result.stderr)
        image.fsck()
    expect(len(os.listdir(os.path.join(folder, "backups"))) == 3, "two backups and the journal: %r"
           % os.listdir(os.path.join(folder, "backups")))
    expect(not os.path.exists(os.path.join(folder, "RAN")), "the image's name ran as a command")


@without_tmux
def case_image_refusals(tmux, folder, opts):
    """Every input vellmora-image cannot serve: one line on standard error naming the problem
    (and for another format, the way out), exit status 1, the image (bytes and date) untouched and
    nothing left beside it."""
    need("mtools", "mkfs.fat", "sfdisk", "qemu-img")
    bin_dir = install(opts, folder)
    made = {}

    def image(name, *args, **kwargs):
        made[name] = dos_image(folder, *args, name=name, **kwargs)
        return made[name]

    image("dos.img", 16, 16, 63)
    checked(["mmd", "-i", made["dos.img"].volume(), "::/EMPTY"])
    made["linux.img"] = Image(os.path.join(folder, "linux.img"), 0, 4, 2048, kind="83")
    image("two.img", 12, 4, 63)
    made["two.img"].put("MENU", "VELLMORA.CFG", CATALOG, OLD_TIME)
    image("none.img", 12, 4, 63, catalogue="BOOT")
    checked(["mmd", "-i", made["none.img"].volume(), "::/EMPTY"])
    checked(["mdel", "-i", made["none.img"].volume(), "::/BOOT/VELLMORA.CFG"])
    with open(os.path.join(folder, "garbage.img"), "wb") as f:
        f.write(b"\xff" * 65536)
    for format in ("qcow2", "vmdk", "vdi", "vhdx"):
        checked(["qemu-img", "convert", "-f", "raw", "-O", format, made["dos.img"].path,
                 os.path.join(folder, "dos." + format)])
    gpt = os.path.join(folder, "gpt.img")
    with open(gpt, "wb") as f:
        f.truncate(8 * 1024 * 1024)
    checked(["sfdisk", "-q", gpt],
            input=b"label: gpt\nstart=2048, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n")
    files = sorted(os.listdir(folder))
    before = {name: digest(os.path.join(folder, name)) for name in files if name != "installed"}

    cases = [
        (["missing.img"], {}, "vellmora-image: cannot open the image missing.img: no such file"),
        ([folder], {}, "vellmora-image: %s is neither an image file nor a block device" % folder),
        (["garbage.img"], {}, "vellmora-image: garbage.img: holds neither a partition table nor a "
         "FAT volume"),
        (["linux.img"], {}, "vellmora-image: linux.img: no FAT partition in its partition table "
         "(types found: 83h)"),
        (["--partition", "2", "dos.img"], {}, "vellmora-image: dos.img: there is no partition 2 "
         "(the image has partition 1)"),
        (["--partition", "0", "dos.img"], {}, "vellmora-image: --partition takes a partition's "
         "number (1 to 4 the primary ones, 5 and up the logical drives), not 0"),
        (["--partition"], {}, "vellmora-image: --partition needs a partition's number"),
        (["dos.img@@4096"], {}, "vellmora-image: dos.img: the volume at byte 4096: no FAT file "
         "system: its boot sector has no 55h AAh signature"),
        (["--partition", "1", "dos.img@@32256"], {}, "vellmora-image: give an offset or a "
         "partition, not both"),
        (["dos.img", "EMPTY"], {}, "vellmora-image: dos.img: EMPTY is neither a folder that holds "
         "VELLMORA.CFG nor a base name of the catalogue in \\BOOT"),
        (["none.img", "EMPTY", "GAMES"], {}, "vellmora-image: none.img: EMPTY is neither a folder "
         "that holds VELLMORA.CFG nor a base name of a catalogue: no VELLMORA.CFG in the root of "
         "its volume or in a folder just below it"),
        (["none.img", "GAMES"], {}, "vellmora-image: none.img: no VELLMORA.CFG in the root of its "
         "volume or in a folder just below it"),
        (["two.img", "GAMES"], {}, "vellmora-image: two.img: VELLMORA.CFG stands in more than one "
         "folder (BOOT MENU); name one: vellmora-image IMAGE FOLDER"),
        (["dos.img", "GAMES"], {"VELLMORA_RESTART": "true;"},
         "vellmora: VELLMORA_RESTART ends in \";\""),
        (["dos.img", "GAMES"], {"VELLMORA_RESTART": "/nonexistent/restart"},
         "vellmora: VELLMORA_RESTART names /nonexistent/restart, which cannot run"),
        (["dos.img", "GAMES"], {"VELLMORA_RESTART": "vellmora-dosbox", "DISPLAY": "",
                                 "WAYLAND_DISPLAY": "", "SDL_VIDEODRIVER": ""},
         "vellmora: VELLMORA_RESTART cannot start DOSBox: vellmora-dosbox --check ended with "
         "status 2"),
        ([], {}, "vellmora-image: no IMAGE given (see vellmora-image --help)"),
        (["--frobnicate", "dos.img"], {}, "vellmora-image: unknown option --frobnicate (see "
         "vellmora-image --help)"),
        (["gpt.img"], {}, "vellmora-image: gpt.img: a GPT disk, which DOS cannot boot; "
         "repartition it with a DOS (MBR) partition table"),
    ]
    for format, name in (("qcow2", "qcow2"), ("vmdk", "VMDK"), ("vdi", "VDI"), ("vhdx", "VHDX")):
        cases.append((["dos." + format], {}, "vellmora-image: dos.%s: a %s image, not a raw disk; "
                      "convert it to one first: qemu-img convert -O raw IMAGE dos.img"
                      % (format, name)))
    for args, env, message in cases:
        result = vellmora_image(bin_dir, folder, args, env)
        text = result.stderr.decode()
        expect(result.returncode == 1 and message in text.splitlines()[-1:][0] if text else False,
               "%s with %s: status %d, %r" % (args, env, result.returncode, text))
        expect(result.stdout == b"", "%s: wrote %r" % (args, result.stdout))
        for name, was in before.items():
            expect(digest(os.path.join(folder, name)) == was, "%s: %s changed" % (args, name))
    expect(sorted(os.listdir(folder)) == files, "left beside the images: %r"
           % sorted(set(os.listdir(folder)) - set(files)))


def case_image_menu(tmux, folder, opts):
    """The menu through vellmora-image in tmux: F1 on Games, typing in both halves, F2, Esc and
    Enter; the image holds the edited pair and the installed start-up files under their 8.3 names."""
    need("mtools", "mkfs.fat", "sfdisk", "fsck.fat")
    image = dos_image(folder, 16, 16, 2048)
    bin_dir = install(opts, folder)
    env = {"PATH": bin_dir + os.pathsep + os.environ["PATH"], "MTOOLS_SKIP_CHECK": "1",
           "VELLMORA_RESTART": "echo restart"}
    before = image.listing()

    tmux.start(wrapped("vellmora-image", "dos.img"), folder, env)
    tmux.wait("the menu", lambda: "For games." in tmux.text())
    tmux.keys("F1")
    wait_row(tmux, 2, "@ECHO OFF")
    tmux.cmd("send-keys", "-t", tmux.target, "-l", "REM upper")
    tmux.keys("Enter")
    tmux.keys("F6")
    tmux.wait("the lower window", lambda: tmux.info("#{cursor_y}") == "13")
    tmux.cmd("send-keys", "-t", tmux.target, "-l", "REM lower")
    tmux.keys("Enter")
    tmux.keys("F2")
    tmux.wait("the texts saved", lambda: status_line(tmux).endswith("Off"))
    tmux.keys("Escape")
    tmux.wait("the menu again", lambda: "For games." in row_text(tmux.screen(), ROWS) or
              "For games." in tmux.text())
    tmux.keys("Enter")
    tmux.wait("the restart", lambda: "restart warm" in tmux.text())
    expect(tmux.wait_wrapped_end(folder) == "0", "exit code")
    bat = b"REM upper\r\n" + GAMES_BAT.split(b"\x1a")[0]
    sys_ = b"REM lower\r\n" + GAMES_SYS
    expect(image.read("/BOOT/GAMES.BAT") == bat + b"\x1a", "GAMES.BAT: %r" % image.read("/BOOT/GAMES.BAT"))
    expect(image.read("/BOOT/GAMES.SYS") == sys_ + b"\x1a", "GAMES.SYS: %r" % image.read("/BOOT/GAMES.SYS"))
    expect(image.read("/AUTOEXEC.BAT") == bat and image.read("/CONFIG.SYS") == sys_,
           "the start-up files: %r %r" % (image.read("/AUTOEXEC.BAT"), image.read("/CONFIG.SYS")))
    after = image.listing()
    changed = sorted(k for k, v in after.items() if before.get(k) != v)
    expect(changed == ["/AUTOEXEC BAT", "/BOOT/GAMES    BAT", "/BOOT/GAMES    SYS",
                       "/CONFIG   SYS"], "changed or new: %r" % changed)
    expect(abs(image.stamp("/BOOT/GAMES.SYS") - time.time()) < 120, "the save's date")
    expect(image.stamp("/CONFIG.SYS") == image.stamp("/BOOT/GAMES.SYS"), "the installed date")
    image.fsck()
    tmux.stop()


def case_image_saved_then_lost(tmux, folder, opts):
    """An F2 in the editor on an image writes the texts into it at once: TERM, HUP or the terminal
    closed right after it end the run, and the image keeps the saved texts, whole, with no undo
    journal left beside it."""
    need("mtools", "mkfs.fat", "sfdisk", "fsck.fat")
    bin_dir = install(opts, folder)
    env = {"PATH": bin_dir + os.pathsep + os.environ["PATH"], "MTOOLS_SKIP_CHECK": "1"}
    for way in ("SIGTERM", "SIGHUP", "the terminal closed"):
        image = dos_image(folder, 16, 16, 63)
        names = set(os.listdir(folder))
        tmux.start("exec vellmora-image dos.img", folder, env)
        tmux.wait("the menu", lambda: "For games." in tmux.text())
        pid = int(tmux.info("#{pane_pid}"))
        tmux.keys("F1")
        wait_row(tmux, 2, "@ECHO OFF")
        tmux.cmd("send-keys", "-t", tmux.target, "-l", "REM kept")
        tmux.keys("Enter")
        tmux.keys("F2")
        tmux.wait("the texts saved", lambda: status_line(tmux).endswith("Off"))
        if way == "the terminal closed":
            tmux.stop()
        else:
            os.kill(pid, getattr(signal, way))
        deadline = time.monotonic() + 10
        while not ended(pid) and time.monotonic() < deadline:
            time.sleep(0.02)
        expect(ended(pid), "%s: the run did not end" % way)
        tmux.stop()
        saved = b"REM kept\r\n" + GAMES_BAT.split(b"\x1a")[0] + b"\x1a"
        expect(image.read("/BOOT/GAMES.BAT") == saved,
               "%s: GAMES.BAT: %r" % (way, image.read("/BOOT/GAMES.BAT")))
        expect(image.read("/BOOT/GAMES.SYS") == GAMES_SYS + b"\x1a",
               "%s: GAMES.SYS: %r" % (way, image.read("/BOOT/GAMES.SYS")))
        image.fsck()
        left = set(os.listdir(folder)) - names - {"dos.img.volume"}
        expect(not left, "%s: left beside the image: %r" % (way, sorted(left)))
        os.remove(image.path)


def loop_devices_held():
    """The lock on the machine's loop devices, held until the file it returns is closed (the block
    device tests take the same): a test or suite beside this one that took the device, or opened
    it, while the card stands on it would fail a check that is right."""
    lock = open("/tmp/vellmora-tests-loop-devices.lock", "a")
    fcntl.flock(lock, fcntl.LOCK_EX)
    return lock


def dosbox_env(bin_dir, folder):
    home = os.path.join(folder, "home")
    os.makedirs(home, exist_ok=True)
    env = dict(MTOOLS, PATH=bin_dir + os.pathsep + os.environ["PATH"], HOME=home,
               SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "VELLMORA_DRIVE", "VELLMORA_DOSBOX_CONF"):
        env.pop(name, None)
    return env


# The marker goes to the root of the drive DOS booted from (C: or A:). DOSBox reads a batch file
# past a 1Ah: had the 1Ah and the line after it reached the image, the marker would be emptied.
MARK_BAT = b"@ECHO OFF\r\nECHO Booted from MARK.BAT> \\MARKER.TXT\r\nEXIT\r\n"
MARK_TAIL = b"\x1a> \\MARKER.TXT\r\n"


@without_tmux
def case_image_dosbox(tmux, folder, opts):
    """VELLMORA_RESTART=vellmora-dosbox vellmora-image IMAGE: DOSBox (headless: SDL's dummy
    drivers) boots the FAT16 and FAT12 images as vellmora-image changed them, mounted with
    IMGMOUNT, and DOS runs the installed lines and nothing after the 1Ah (the marker it wrote, read
    back with mtype). A volume in the table's second entry, the first one empty, is the one DOSBox
    mounts too."""
    need("mtools", "mkfs.fat", "sfdisk", "dosbox")
    bin_dir = install(opts, folder)
    env = dict(dosbox_env(bin_dir, folder), VELLMORA_RESTART="vellmora-dosbox")
    for bits, mib, start, entry in ((16, 32, 63, 1), (16, 16, 2048, 1), (12, 1.40625, None, 1),
                                    (16, 16, 2048, 2)):
        place = os.path.join(folder, "FAT%d_%s_%d" % (bits, start, entry))
        os.mkdir(place)
        image = dos_image(place, bits, mib, start, entry=entry)
        image.put("BOOT", "MARK.BAT", MARK_BAT + MARK_TAIL, GAMES_TIME)
        image.put("BOOT", "VELLMORA.CFG", b"MARK\r\nMarker\r\nLeaves a mark.\r\n", OLD_TIME)
        started = time.time()
        result = subprocess.run([os.path.join(bin_dir, "vellmora-image"), "dos.img", "MARK"],
                                cwd=place, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=60)
        expect(result.returncode == 0, "FAT%d: %r" % (bits, result))
        marker = run(["mtype", "-i", image.volume(), "::/MARKER.TXT"])
        expect(marker.stdout == b"Booted from MARK.BAT\r\n",
               "FAT%d at %s: the marker DOS wrote: %r\n%s" % (bits, start, marker, result.stdout))
        print("FAT%d at %s in entry %d: from the start to DOS's end %.2f s"
              % (bits, start, entry, time.time() - started))


@without_tmux
def case_dosbox_check(tmux, folder, opts):
    """vellmora-dosbox --check, --help and --version, its usage error, and its refusals on an
    image: status 0 and silence when DOSBox could start, else one line on standard error and
    status 2, and DOSBox started by none of them."""
    need("mtools", "mkfs.fat", "sfdisk", "qemu-img")
    bin_dir = install(opts, folder)
    command = os.path.join(bin_dir, "vellmora-dosbox")
    stand_in = stand_in_dosbox(folder)
    tools = os.path.join(folder, "tools")  # what the command needs, and no DOSBox
    os.mkdir(tools)
    dos_image(folder, 16, 16, 63, name="dos.img")
    dos_image(folder, 32, 40, 63, name="fat32.img")
    dos_image(folder, 16, 16, None, name="flat.img")
    dos_image(folder, 12, 2, 63, name="small.img")
    Image(os.path.join(folder, "linux.img"), 0, 4, 2048, kind="83")
    checked(["qemu-img", "convert", "-f", "raw", "-O", "vpc", "-o", "subformat=fixed",
             os.path.join(folder, "dos.img"), os.path.join(folder, "dos.vhd")])
    # FAT volumes in the first two entries: DOSBox mounts the first, whatever is asked.
    two = os.path.join(folder, "two.img")
    with open(two, "wb") as f:
        f.truncate(16 * 1024 * 1024)
    checked(["sfdisk", "-q", two], input=b"start=2048, size=8192, type=06\nstart=10240, type=06\n")
    for start, sectors in ((2048, 8192), (10240, 22528)):
        checked(["mkfs.fat", "-F", "16", "-s", "1", "--offset", str(start), two,
                 str(sectors // 2)])
    path = lambda name: os.path.join(folder, name)
    conf = os.path.join(folder, "dosbox.conf")
    with open(conf, "w") as f:
        f.write("[sdl]\n")
    unreadable = os.path.join(folder, "unreadable.conf")
    with open(unreadable, "w") as f:
        f.write("[sdl]\n")
    os.chmod(unreadable, 0)
    drive = os.path.join(folder, "drive")
    os.mkdir(drive)
    base = {"PATH": stand_in + os.pathsep + tools, "SDL_VIDEODRIVER": "dummy",
            "VELLMORA_DRIVE": drive}
    cases = [
        (["--check"], {}, 0, ""),
        (["--check"], {"SDL_VIDEODRIVER": "", "DISPLAY": ":0"}, 0, ""),
        (["--check"], {"VELLMORA_IMAGE": "dos.img", "VELLMORA_DOSBOX_CONF": conf}, 0, ""),
        (["--check"], {"SDL_VIDEODRIVER": ""}, 2, "no display for DOSBox (DISPLAY or "
         "WAYLAND_DISPLAY is not set; SDL_VIDEODRIVER chooses another video driver)"),
        (["warm"], {"SDL_VIDEODRIVER": "", "VELLMORA_IMAGE": "dos.img"}, 2, "no display for DOSBox "
         "(DISPLAY or WAYLAND_DISPLAY is not set; SDL_VIDEODRIVER chooses another video driver)"),
        (["--check"], {"PATH": tools}, 2, "DOSBox is not installed (on Debian: apt install dosbox)"),
        (["--check"], {"VELLMORA_DOSBOX_CONF": "missing.conf"}, 2,
         "VELLMORA_DOSBOX_CONF names no file: missing.conf"),
        (["--check"], {"VELLMORA_DRIVE": "missing"}, 2,
         "VELLMORA_DRIVE names no folder that can be opened: missing"),
        (["--check"], {"VELLMORA_IMAGE": "missing.img"}, 2,
         "vellmora: cannot open the image %s: no such file" % path("missing.img")),
        (["--check"], {"VELLMORA_IMAGE": "dos.img", "VELLMORA_IMAGE_VOLUME": "1"}, 0, ""),
        (["--check"], {"VELLMORA_IMAGE": "two.img", "VELLMORA_IMAGE_VOLUME": "@@1048576"}, 0, ""),
        (["--check"], {"VELLMORA_IMAGE": "fat32.img"}, 2,
         "vellmora: %s: DOSBox cannot mount a FAT32 volume" % path("fat32.img")),
        (["--check"], {"VELLMORA_IMAGE": "flat.img"}, 2,
         "vellmora: %s: DOSBox cannot mount a volume without a partition table larger than a "
         "floppy (2880 KiB)" % path("flat.img")),
        (["--check"], {"VELLMORA_IMAGE": "small.img"}, 2,
         "vellmora: %s: DOSBox reads no partition table from an image of at most 2880 KiB"
         % path("small.img")),
        (["--check"], {"VELLMORA_IMAGE": "linux.img"}, 2,
         "vellmora: %s: no FAT partition in its partition table (types found: 83h)"
         % path("linux.img")),
        (["--check"], {"VELLMORA_IMAGE": "two.img", "VELLMORA_IMAGE_VOLUME": "2"}, 2,
         "vellmora: %s: DOSBox mounts partition 1, the table's first, not partition 2"
         % path("two.img")),
        (["--check"], {"VELLMORA_IMAGE": "two.img", "VELLMORA_IMAGE_VOLUME": "@@5242880"}, 2,
         "vellmora: %s: DOSBox mounts partition 1 at byte 1048576, not the volume at byte "
         "5242880" % path("two.img")),
        (["--check"], {"VELLMORA_IMAGE": "dos.vhd"}, 2,
         "vellmora: %s: DOSBox mounts raw images only, not a VHD" % path("dos.vhd")),
        (["--check"], {"VELLMORA_IMAGE": "dos.img", "VELLMORA_IMAGE_VOLUME": "C:"}, 2,
         "vellmora: VELLMORA_IMAGE_VOLUME is neither a partition's number nor @@BYTES: C:"),
        ([], {}, 2, DOSBOX_USAGE),
        (["--check", "warm"], {}, 2, DOSBOX_USAGE),
        (["--chek"], {}, 2, DOSBOX_USAGE),
    ]
    if os.geteuid() != 0:  # root reads every file
        cases.append((["--check"], {"VELLMORA_DOSBOX_CONF": unreadable}, 2,
                      "VELLMORA_DOSBOX_CONF names a file that cannot be read: " + unreadable))
    for args, settings, status, message in cases:
        env = dict(ENV, **base)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env.update(settings)
        expect_dosbox_outcome(command, args, settings, folder, env, stand_in, status, message)
    # A card's device, held exclusively as the run that asks holds it (a loop device stands in).
    if os.geteuid() == 0 and shutil.which("losetup"):
        with loop_devices_held():
            card = run(["losetup", "-f", "--show", path("dos.img")]).stdout.decode().strip()
            if card:
                held = os.open(card, os.O_RDONLY | os.O_EXCL)
                try:
                    env = dict(ENV, **base, VELLMORA_IMAGE=card)
                    env.pop("DISPLAY", None)
                    expect_dosbox_outcome(command, ["--check"], {"VELLMORA_IMAGE": card}, folder,
                                          env, stand_in, 0, "")
                finally:
                    os.close(held)
                    run(["losetup", "-d", card])
    for option, start in (("--help", "Usage: vellmora-dosbox warm|cold"),
                          ("--version", "vellmora-dosbox 1.")):
        result = subprocess.run([command, option], env=ENV, capture_output=True, text=True)
        expect(result.returncode == 0 and result.stdout.startswith(start) and not result.stderr,
               "%s: %r" % (option, result))


@without_tmux
def case_fusefat_refused(tmux, folder, opts):
    """A FAT image mounted by fusefat: without VELLMORA_DRIVE the drive finder refuses the mount
    and names vellmora-image, and the image stays as it was; with VELLMORA_DRIVE on it the same
    reason comes as a warning before the first file is written."""
    need("mtools", "mkfs.fat", "fusefat")
    image = dos_image(folder, 16, 16, None, catalogue="")
    mount = os.path.join(folder, "mnt")
    os.mkdir(mount)
    unmount = ["fusermount", "-u", mount] if shutil.which("fusermount") else ["umount", mount]
    env = {k: v for k, v in ENV.items() if k != "VELLMORA_DRIVE"}
    reason = ("mounted by fusefat, a FUSE driver that writes each name it makes as a long name "
              "over a broken short name, so that DOS finds no \\AUTOEXEC.BAT or \\CONFIG.SYS "
              "written through it; vellmora-image works on the disk image itself")
    for setting in (None, mount):
        before = image.listing()  # fusefat's mount changes bytes of its own; the files count
        if run(["fusefat", "-o", "rw+", image.path, mount]).returncode != 0:
            raise Skipped("fusefat cannot mount here (no FUSE)")
        try:
            settings = dict(env, VELLMORA_DRIVE=setting) if setting else env
            result = subprocess.run([opts.vellmora, "GAMES"], cwd=mount, env=settings,
                                    capture_output=True, stdin=subprocess.DEVNULL, text=True,
                                    timeout=20)
        finally:
            checked(unmount)
        lines = result.stderr.splitlines()
        if setting is None:
            expect((result.returncode, lines) ==
                   (1, ["vellmora: the current folder is on %s, %s" % (mount, reason)]),
                   "without VELLMORA_DRIVE: %r" % result)
            expect(image.listing() == before and image.read("/AUTOEXEC.BAT") == OLD_AUTOEXEC,
                   "the refused run changed the files: %r" % image.listing())
        else:
            expect(result.returncode == 0 and len(lines) > 1 and lines[0] ==
                   "vellmora: warning: VELLMORA_DRIVE is on %s, %s" % (mount, reason) and
                   "\\AUTOEXEC.BAT is now a copy" in lines[1],
                   "with VELLMORA_DRIVE: %r" % result)

"""vellmora-image's front: the argument after the image read by the manual's table, VELLMORA_DRIVE
naming an image, and the volumes of a partitioned disk (primary and logical) named by --partition,
each judged by mtools and fsck.fat at the offsets sfdisk gives; the restart told the volume
written, and DOSBox's check refusing a volume that DOSBox would not mount; a card's own device
(a loop device stands in) as the image."""

import os
import shutil
import subprocess
import time

from harness import *
from flows import *
from image_cases import (CATALOG, DOS_BAT, GAMES_BAT, GAMES_SYS, GAMES_TIME, MTOOLS, OLD_TIME,
                         checked, digest, dos_image, expect_installed, need, run, vellmora_image)


# The restart says what it was told of the drive.
TOLD = "sh -c 'echo \"${VELLMORA_DRIVE-none}|$VELLMORA_IMAGE_VOLUME|$VELLMORA_IMAGE|$0\"'"
OLD_DOS_BAT = b"@ECHO OFF\r\nREM an older DOS\r\n"


def installed_by(image_volume, expected):
    text = checked(["mtype", "-i", image_volume, "::/AUTOEXEC.BAT"])
    return text == expected.split(b"\x1a")[0]


@without_tmux
def case_image_folder_or_name(tmux, folder, opts):
    """The argument after the image, by the table of the manual: a folder holding VELLMORA.CFG is
    FOLDER (in any case, with / or \\); a folder without one that is a base name of the catalogue
    found by the search is that base name (GAMES beside a C:\\GAMES folder); a folder that is
    neither is refused, naming both readings; anything else is vellmora's. VELLMORA_DRIVE naming
    IMAGE[@@OFFSET] does as vellmora-image IMAGE[@@OFFSET], and the restart is told the image and
    the volume, never VELLMORA_DRIVE; --help and --version answer whatever the image holds."""
    need("mtools", "mkfs.fat", "sfdisk", "fsck.fat")
    bin_dir = install(opts, folder)
    image = dos_image(folder, 16, 16, 63)
    image.put("GAMES", "SOL.EXE", b"MZ", OLD_TIME)
    checked(["mmd", "-i", image.volume(), "::/EMPTY"])
    image.put("BOOT/OLD", "VELLMORA.CFG", b"DOS\r\nOld DOS\r\nAn older one.\r\n", OLD_TIME)
    image.put("BOOT/OLD", "DOS.BAT", OLD_DOS_BAT, OLD_TIME)
    image.put("BOOT/OLD", "DOS.SYS", b"FILES=20\r\n", OLD_TIME)
    canonical = os.path.realpath(image.path)
    vellmora = os.path.join(bin_dir, "vellmora")
    rows = [
        ("FOLDER", ["dos.img", "BOOT", "DOS"], None, DOS_BAT),
        ("a folder that is a base name", ["dos.img", "GAMES"], None, GAMES_BAT),
        ("FOLDER in lower case, with a slash", ["dos.img", "boot/old", "DOS"], None, OLD_DOS_BAT),
        ("a base name that is no folder", ["dos.img", "DOS"], None, DOS_BAT),
        ("FOLDER from the root", ["dos.img", "\\BOOT\\OLD", "DOS"], None, OLD_DOS_BAT),
        ("VELLMORA_DRIVE naming the image", ["GAMES"], "dos.img", GAMES_BAT),
        ("VELLMORA_DRIVE with an offset", ["DOS"], "dos.img@@32256", DOS_BAT),
    ]
    for what, args, drive, bat in rows:
        env = {"VELLMORA_RESTART": TOLD}
        if drive:
            env["VELLMORA_DRIVE"] = drive
            result = subprocess.run([vellmora, *args], cwd=folder, env=dict(MTOOLS, **env),
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        else:
            result = vellmora_image(bin_dir, folder, args, env)
        volume = "@@32256" if drive and "@@" in drive else "1"
        expect(result.returncode == 0, "%s: %r" % (what, result))
        expect(result.stdout.decode() == "none|%s|%s|warm\n" % (volume, canonical),
               "%s: the restart was told %r" % (what, result.stdout))
        expect(installed_by(image.volume(), bat), "%s: \\AUTOEXEC.BAT is %r"
               % (what, image.read("/AUTOEXEC.BAT")))
        image.fsck()
    before = image.digest()
    result = vellmora_image(bin_dir, folder, ["dos.img", "empty"])
    expect(result.returncode == 1 and result.stderr.decode() ==
           "vellmora-image: dos.img: empty is neither a folder that holds VELLMORA.CFG nor a base "
           "name of the catalogue in \\BOOT\n", "neither: %r" % result)
    expect(image.digest() == before, "the refusal changed the image")

    # A folder's national letter (mtools writes SPIEL 8Eh for SPIELÄ) is named in UTF-8.
    two = dos_image(folder, 16, 16, 63, catalogue="ZWEI", name="two.img")
    checked(["mmd", "-i", two.volume(), "::/SPIEL\u00c4"], env=dict(MTOOLS, LANG="C.UTF-8"))
    checked(["mcopy", "-i", two.volume(), "::/ZWEI/VELLMORA.CFG", "::/SPIEL\u00c4/"],
            env=dict(MTOOLS, LANG="C.UTF-8"))
    result = vellmora_image(bin_dir, folder, ["two.img"])
    expect(result.returncode == 1 and result.stderr.decode() ==
           "vellmora-image: two.img: VELLMORA.CFG stands in more than one folder (ZWEI "
           "SPIEL\u00c4); name one: vellmora-image IMAGE FOLDER\n", "two catalogues: %r" % result)

    # The options that leave the drive alone answer where the image cannot be the drive; the
    # others say why it cannot.
    with open(os.path.join(folder, "junk.img"), "wb") as f:
        f.write(b"junk")
    for args, status, start in ((["--version"], 0, b"vellmora "), (["--help"], 0, b"Usage: "),
                                (["--list"], 1, b"")):
        result = subprocess.run([vellmora, *args], cwd=folder,
                                env=dict(MTOOLS, VELLMORA_DRIVE="junk.img"),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        expect(result.returncode == status and result.stdout.startswith(start) and
               (status == 0) == (result.stderr == b""), "%s on junk.img: %r" % (args, result))
    expect(result.stderr == b"vellmora: junk.img: too small to hold a FAT volume\n",
           "--list on junk.img: %r" % result.stderr)


def partitions(path):
    """The partitions as sfdisk -d gives them: their number, first sector and size in sectors."""
    found = {}
    for line in checked(["sfdisk", "-d", path]).decode().splitlines():
        if line.startswith(path):
            fields = dict(f.strip().split("=") for f in line.split(":", 1)[1].split(","))
            found[int(line.split(":")[0][len(path):])] = (int(fields["start"]),
                                                          int(fields["size"]))
    return found


def fsck_volume(path, start, size):
    """fsck.fat -n on a partition, cut out of the image as the kernel's block device would give
    it."""
    cut = path + ".part"
    with open(path, "rb") as f, open(cut, "wb") as out:
        f.seek(start * 512)
        out.write(f.read(size * 512))
    result = run(["fsck.fat", "-n", cut])
    os.remove(cut)
    expect(result.returncode == 0, "fsck.fat -n at sector %d: %s" % (start, result.stdout))


@without_tmux
def case_image_partitions(tmux, folder, opts):
    """A disk of two FAT primary partitions and two logical drives, made with sfdisk: --partition
    1, 2, 5 and 6 each install into the volume named and no other (mtools at the offsets sfdisk -d
    gives, fsck.fat -n on each), and the restart is told that volume. With the restart into
    DOSBox, which mounts the table's first entry whatever is asked, --partition 2 is refused before
    anything is written, and --partition 1 goes through. A chain of EBRs that loops is refused."""
    need("mtools", "mkfs.fat", "sfdisk", "fsck.fat")
    bin_dir = install(opts, folder)
    path = os.path.join(folder, "dos.img")
    with open(path, "wb") as f:
        f.truncate(64 * 1024 * 1024)
    checked(["sfdisk", "-q", path], input=b"start=2048, size=16384, type=06\n"
            b"start=18432, size=16384, type=06\nstart=34816, type=05\n"
            b"size=16384, type=06\nsize=16384, type=06\n")
    table = partitions(path)
    expect(sorted(table) == [1, 2, 3, 5, 6], "sfdisk made %r" % table)
    volumes = {n: "%s@@%d" % (path, table[n][0] * 512) for n in (1, 2, 5, 6)}
    for number, volume in volumes.items():
        checked(["mkfs.fat", "-F", "16", "-s", "1", "--offset", str(table[number][0]), path,
                 str(table[number][1] // 2)])
        local = os.path.join(folder, "put")
        os.mkdir(local)
        for name, data in (("VELLMORA.CFG", CATALOG),
                           ("GAMES.BAT", b"REM partition %d\r\n" % number),
                           ("GAMES.SYS", b"FILES=%d\r\n" % number)):
            with open(os.path.join(local, name), "wb") as f:
                f.write(data)
        checked(["mcopy", "-i", volume, *(os.path.join(local, n) for n in os.listdir(local)),
                 "::/"])
        shutil.rmtree(local)

    done = []
    for number in (2, 5, 6, 1):
        result = vellmora_image(bin_dir, folder, ["--partition", str(number), "dos.img", "GAMES"],
                                {"VELLMORA_RESTART": TOLD})
        expect(result.returncode == 0, "--partition %d: %r" % (number, result))
        expect(result.stdout.decode() == "none|%d|%s|warm\n" % (number, os.path.realpath(path)),
               "--partition %d: the restart was told %r" % (number, result.stdout))
        done.append(number)
        for other, volume in volumes.items():
            listed = run(["mdir", "-b", "-i", volume, "::/AUTOEXEC.BAT"])
            if other in done:
                expect(installed_by(volume, b"REM partition %d\r\n" % other),
                       "partition %d after --partition %d" % (other, number))
            else:
                expect(listed.returncode != 0, "partition %d was written by --partition %d"
                       % (other, number))
            fsck_volume(path, *table[other])

    stand_in = stand_in_dosbox(folder)
    env = {"VELLMORA_RESTART": "vellmora-dosbox", "SDL_VIDEODRIVER": "dummy",
           "PATH": os.pathsep.join((bin_dir, stand_in, os.environ["PATH"]))}
    before = digest(path)
    result = vellmora_image(bin_dir, folder, ["--partition", "2", "dos.img", "DOS"], env)
    expect(result.returncode == 1 and result.stderr.decode().splitlines() == [
        "vellmora: %s: DOSBox mounts partition 1, the table's first, not partition 2"
        % os.path.realpath(path),
        "vellmora: VELLMORA_RESTART cannot start DOSBox: vellmora-dosbox --check ended with "
        "status 2"], "DOSBox on partition 2: %r" % result)
    expect(digest(path) == before, "the refused restart let the image change")
    expect(not os.path.exists(os.path.join(stand_in, "dosbox.started")), "DOSBox was started")
    result = vellmora_image(bin_dir, folder, ["--partition", "1", "dos.img", "GAMES"], env)
    expect(result.returncode == 0 and os.path.exists(os.path.join(stand_in, "dosbox.started")),
           "DOSBox on partition 1: %r" % result)

    # The second EBR links back to the first.
    looping = os.path.join(folder, "loop.img")
    shutil.copyfile(path, looping)
    second = table[6][0] - 2048
    with open(looping, "r+b") as f:
        f.seek(second * 512 + 0x1BE + 16)
        f.write(bytes([0, 0, 0, 0, 0x05, 0, 0, 0]) + (0).to_bytes(4, "little") +
                (2048).to_bytes(4, "little"))
    before = digest(looping)
    result = vellmora_image(bin_dir, folder, ["--partition", "5", "loop.img", "GAMES"])
    expect(result.returncode == 1 and result.stderr.decode() ==
           "vellmora-image: loop.img: the chain of the extended partition's boot records loops "
           "back to sector %d\n" % table[3][0], "the looping chain: %r" % result)
    expect(digest(looping) == before, "the looping image changed")


def detach(device):
    """A loop device detached by its name, and waited for until the kernel has let it go (another
    program looking at the loop devices meanwhile can hold its last close up for a moment)."""
    run(["losetup", "-d", device])
    backing = os.path.join("/sys/block", os.path.basename(device), "loop", "backing_file")
    for _ in range(500):
        if not os.path.exists(backing):
            return
        time.sleep(0.01)


@without_tmux
def case_image_card(tmux, folder, opts):
    """A card's own block device as the image (a loop device over a partitioned FAT16 image stands
    in for it): vellmora-image /dev/loopN GAMES installs the pair, judged on the loop's backing
    file by mtools (the exact 8.3 names, the bytes up to the first 1Ah, the source's dates) and
    fsck.fat -n; the restart is told the device; the card's undo journal, kept in the user's state
    folder, is not left there."""
    need("mtools", "mkfs.fat", "sfdisk", "fsck.fat", "losetup")
    if os.geteuid() != 0:
        raise Skipped("loop devices need root")
    bin_dir = install(opts, folder)
    image = dos_image(folder, 16, 16, 2048)
    before = image.listing()
    before["/CONFIG   SYS"] = None  # new: its name is made by the install
    card = run(["losetup", "-f", "--show", image.path]).stdout.decode().strip()
    if not card:
        raise Skipped("no loop device can be made here")
    state = os.path.join(folder, "state")
    try:
        result = vellmora_image(bin_dir, folder, [card, "GAMES"],
                                {"VELLMORA_RESTART": TOLD, "XDG_STATE_HOME": state})
        journals = os.listdir(os.path.join(state, "vellmora")) \
            if os.path.isdir(os.path.join(state, "vellmora")) else []
    finally:
        detach(card)
    expect(result.returncode == 0, "%s GAMES: %r" % (card, result))
    expect(result.stdout.decode() == "none|1|%s|warm\n" % card,
           "the restart was told %r" % result.stdout)
    expect(journals == [], "left in the state folder: %r" % journals)
    expect_installed(image, before, GAMES_BAT, GAMES_SYS, GAMES_TIME)

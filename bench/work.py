"""The work every program is given: a ragged text and a 30-entry catalogue drive, from a fixed seed."""

import random
from pathlib import Path

SEED = 1991
TEXT_BYTES = 65_000
ENTRIES = 30

WORDS = """the a of to and in is it for on with at by from as be this that boot memory driver
load high upper lower config system file files path device set mouse sound card disk drive
cache buffer buffers himem expanded extended network packet port irq dma address base menu
choose start restart warm cold games windows editor batch line lines text screen colour video
mode keyboard printer serial parallel modem fossil mailer tape backup scanner compiler linker
debugger library source object program programs user users machine machines old new spare
""".split()


def _line(rnd, length):
    """Words up to exactly length characters, no blank at either end."""
    line = rnd.choice(WORDS)
    while len(line) < length:
        word = rnd.choice(WORDS)
        room = length - len(line) - 1
        if room <= 0:
            line += "x" * (length - len(line))
        elif len(word) <= room:
            line += " " + word
        else:
            line += " " + word[:room]
    return line[:length]


def ragged_text(seed=SEED, size=TEXT_BYTES):
    """Paragraphs of ragged lines of 20 to 115 characters, CR LF line ends, exactly size bytes."""
    rnd = random.Random(seed)
    lines, total = [], 0
    while True:
        for _ in range(rnd.randint(2, 9)):
            remaining = size - total
            if remaining <= 117:
                lines.append(_line(rnd, remaining - 2))
                return ("\r\n".join(lines) + "\r\n").encode()
            # Room is kept for a last line of at least 20 characters.
            lines.append(_line(rnd, rnd.randint(20, min(115, remaining - 2 - 22))))
            total += len(lines[-1]) + 2
        if size - total > 119:
            lines.append("")
            total += 2


PURPOSES = ["Games", "Windows 3.1", "Network", "CD-ROM", "Clean boot", "Programming", "BBS node",
            "Max memory", "Tape backup", "Scanner", "Sound test", "Printer", "Demo scene",
            "Flight sims", "NetWare", "Word processing"]
VARIANTS = ["EMS", "XMS only", "no sound", "SB16", "GUS", "high", "safe", "fast", "low DMA", "UMB"]
DRIVERS = ["HIMEM", "EMM386 NOEMS", "EMM386 4 MB EMS", "SMARTDRV 1 MB", "SMARTDRV 2 MB", "MSCDEX",
           "OAKCDROM", "SB16 on A220 I5 D1", "GUS on 240", "MOUSE", "DOSKEY", "ANSI", "SHARE",
           "NE2000 on IRQ 10", "mTCP", "FOSSIL on COM2", "LSL and IPXODI", "BUFFERS=40",
           "FILES=60", "DOS=HIGH,UMB", "no TSRs", "KEYB UK", "TEMP on D:"]


def catalogue(seed=SEED, count=ENTRIES):
    """(base name, title, description) for count entries; descriptions of 50 to 80 characters."""
    rnd = random.Random(seed)
    entries = []
    for n in range(1, count + 1):
        purpose = rnd.choice(PURPOSES)
        title = f"{purpose} ({rnd.choice(VARIANTS)})"
        base = "".join(ch for ch in purpose.upper() if ch.isalnum())[:6] + f"{n:02}"
        drivers = rnd.sample(DRIVERS, len(DRIVERS))
        description = drivers.pop()
        while len(description) < 50:
            description += ", " + drivers.pop()
        entries.append((base, title, description[:80]))
    return entries


def make_drive(folder, descriptions=True):
    """Writes the drive: VELLMORA.CFG (its descriptions empty when not descriptions), every entry's
    pair, the root start-up files. The first entry's .BAT is the ragged text. Returns the text's
    file name."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    entries = catalogue()
    cfg = b"".join(f"{b}\r\n{t}\r\n{d if descriptions else ''}\r\n".encode()
                   for b, t, d in entries)
    (folder / "VELLMORA.CFG").write_bytes(cfg)
    for i, (base, title, _) in enumerate(entries):
        bat = ragged_text() if i == 0 else f"@ECHO OFF\r\nREM {title}\r\nPATH C:\\DOS\r\n".encode()
        (folder / f"{base}.BAT").write_bytes(bat)
        (folder / f"{base}.SYS").write_bytes(b"DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=40\r\n")
    (folder / "AUTOEXEC.BAT").write_bytes(b"@ECHO OFF\r\n")
    (folder / "CONFIG.SYS").write_bytes(b"FILES=40\r\n")
    return f"{entries[0][0]}.BAT"

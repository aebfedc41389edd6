"""A FAT volume's directory entries as they lie on the disk, read straight from an image file.

This reader is the test's own, on purpose: the program's FAT code must not judge what it or the
kernel wrote. It reads what the checks need (the 8.3 name, the long name entries in front of it,
the attribute, the dates, the first cluster and the size) and nothing else.
"""

import datetime
import struct

LONG_NAME = 0x0F
FOLDER = 0x10


class Entry:
    def __init__(self, raw, long_name):
        self.raw = raw                  # the 32 bytes of the 8.3 entry
        self.short = raw[0:11]          # "AUTOEXECBAT": 8 + 3 bytes, blank-padded
        if self.short[0] == 0x05:       # a first byte of E5h is stored as 05h
            self.short = b"\xe5" + self.short[1:]
        self.long_name = long_name      # the long name in front of it, or None
        self.attr = raw[11]
        self.adate = struct.unpack_from("<H", raw, 18)[0]
        self.mtime, self.mdate = struct.unpack_from("<HH", raw, 22)
        high, low = struct.unpack_from("<H", raw, 20)[0], struct.unpack_from("<H", raw, 26)[0]
        self.cluster = high << 16 | low
        self.size = struct.unpack_from("<I", raw, 28)[0]

    @property
    def name(self):
        """NAME.EXT as bytes, the blanks of the padding left out."""
        base, ext = self.short[:8].rstrip(b" "), self.short[8:].rstrip(b" ")
        return base + b"." + ext if ext else base

    def modified(self):
        return packed_datetime(self.mdate, self.mtime)

    def accessed(self):
        return packed_date(self.adate)


def packed_date(date):
    """A DOS date word as a date, or None for a zero word (no date kept)."""
    if date == 0:
        return None
    return datetime.date(1980 + (date >> 9), (date >> 5) & 15, date & 31)


def packed_datetime(date, time):
    day = packed_date(date)
    return datetime.datetime(day.year, day.month, day.day, time >> 11, (time >> 5) & 63,
                             (time & 31) * 2)


class Volume:
    def __init__(self, path, offset=0):
        with open(path, "rb") as f:
            f.seek(offset)
            boot = f.read(512)
            self.file, self.offset = path, offset
        self.sector, self.per_cluster, reserved, fats, root_entries, total16 = \
            struct.unpack_from("<HBHBHH", boot, 11)
        fat16 = struct.unpack_from("<H", boot, 22)[0]
        total32, fat32 = struct.unpack_from("<II", boot, 32)
        self.root_cluster = struct.unpack_from("<I", boot, 44)[0]  # FAT32 only
        fat_sectors = fat16 or fat32
        root_sectors = (root_entries * 32 + self.sector - 1) // self.sector
        self.fat_start = reserved
        self.root_start = reserved + fats * fat_sectors
        self.root_size = root_sectors
        self.data_start = self.root_start + root_sectors
        clusters = ((total16 or total32) - self.data_start) // self.per_cluster
        self.bits = 12 if clusters < 4085 else 16 if clusters < 65525 else 32
        with open(path, "rb") as f:
            f.seek(offset + self.fat_start * self.sector)
            self.fat = f.read(fat_sectors * self.sector)

    def read_sectors(self, first, count):
        with open(self.file, "rb") as f:
            f.seek(self.offset + first * self.sector)
            return f.read(count * self.sector)

    def next_cluster(self, n):
        if self.bits == 12:
            pair = struct.unpack_from("<H", self.fat, n * 3 // 2)[0]
            value, end = (pair >> 4 if n & 1 else pair & 0xFFF), 0xFF8
        elif self.bits == 16:
            value, end = struct.unpack_from("<H", self.fat, n * 2)[0], 0xFFF8
        else:
            value, end = struct.unpack_from("<I", self.fat, n * 4)[0] & 0x0FFFFFFF, 0x0FFFFFF8
        return None if value >= end or value < 2 else value

    def chain(self, first):
        data = b""
        cluster = first
        while cluster is not None:
            data += self.read_sectors(self.data_start + (cluster - 2) * self.per_cluster,
                                      self.per_cluster)
            cluster = self.next_cluster(cluster)
        return data

    def entries(self, folder=b""):
        """The entries of a folder ("" the root, or a path of 8.3 names as b"BOOT"), without the
        deleted ones, the volume label and the "." and ".." of a subfolder."""
        if self.bits != 32:
            data = self.read_sectors(self.root_start, self.root_size)
        else:
            data = self.chain(self.root_cluster)
        for part in filter(None, folder.split(b"/")):
            found = [e for e in parse(data) if e.name == part and e.attr & FOLDER]
            if not found:
                raise KeyError("no folder %r in the image" % folder)
            data = self.chain(found[0].cluster)
        return [e for e in parse(data) if e.short[0:1] != b"."]


def parse(data):
    entries, pieces = [], []
    for at in range(0, len(data) - 31, 32):
        raw = data[at:at + 32]
        if raw[0] == 0:
            break
        if raw[0] == 0xE5:
            pieces = []
        elif raw[11] == LONG_NAME:
            pieces.append(raw)
        elif raw[11] & 0x08:  # the volume label
            pieces = []
        else:
            entries.append(Entry(raw, long_name(pieces, raw[0:11])))
            pieces = []
    return entries


def long_name(pieces, short):
    """The long name that the pieces spell, when they belong to this 8.3 entry (their checksum of
    its name matches); pieces left from another entry count as a long name all the same, as they
    are a fault of their own."""
    if not pieces:
        return None
    text = b"".join(p[1:11] + p[14:26] + p[28:32] for p in reversed(pieces))
    name = text.decode("utf-16-le", "replace").split("\0")[0]
    checksum = 0
    for byte in short:
        checksum = ((checksum >> 1) | (checksum << 7 & 0x80)) + byte & 0xFF
    return name if all(p[13] == checksum for p in pieces) else "(not its own) " + name

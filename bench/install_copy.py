"""A direct install (`vellmora NAME`) of a large pair, side by side with `cp -p` of the same two
files followed by `sync` of both, in one run: the two take turns on the same drive folder, run
after run, and the table holds the medians and the installer's peak memory. With a backup
(VELLMORA_BACKUP), the same install against that plus `sha256sum` of both (the journal's digests):
once over small start-up files, and once over start-up files as large as the pair, whose backup
the reference copies with `cp -p` and flushes too.

Every program runs under GNU time, which reports its peak resident memory: a child forked from this
script would count the script's own memory as its peak, as the kernel keeps the peak across exec."""

import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

MB = 1 << 20
SIZES = (1 * MB, 100 * MB)
RATIO_GOAL = 1.3  # for the largest pair
MEMORY_GOAL = 8 * MB

OLD_AUTOEXEC = b"@ECHO OFF\r\nPATH C:\\DOS\r\n"
OLD_CONFIG = b"FILES=20\r\n"


TIME = "/usr/bin/time"


def write_text(path, size, kind):
    """Exactly size bytes of CR LF lines and no 1Ah, so that all of it is copied."""
    line = b"REM a line of the large %s file, as long as most\r\n" % kind
    block = line * (MB // len(line))
    with open(path, "wb") as out:
        while size > 0:
            out.write(block[:size])
            size -= min(size, len(block))


def timed(argv, cwd, env):
    """Seconds and peak resident memory (bytes) of one program run to its end."""
    report = Path(cwd) / ".peak"
    start = time.perf_counter()
    done = subprocess.run([TIME, "-f", "%M", "-o", str(report), *argv], cwd=cwd, env=env,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(argv)} failed: {done.stderr.decode()}")
    peak = int(report.read_text().split()[-1]) * 1024
    report.unlink()
    return seconds, peak


def fresh_destinations(drive, backups, old_size):
    if old_size:
        write_text(drive / "AUTOEXEC.BAT", old_size, b"old batch")
        write_text(drive / "CONFIG.SYS", old_size, b"old configuration")
    else:
        (drive / "AUTOEXEC.BAT").write_bytes(OLD_AUTOEXEC)
        (drive / "CONFIG.SYS").write_bytes(OLD_CONFIG)
    shutil.rmtree(backups, ignore_errors=True)
    backups.mkdir()
    os.sync()


def check_copied(drive):
    for source, copy in (("BIG.BAT", "AUTOEXEC.BAT"), ("BIG.SYS", "CONFIG.SYS")):
        if not filecmp.cmp(drive / source, drive / copy, shallow=False):
            raise SystemExit(f"{copy} is not the bytes of {source}")


def reference(backups, backup):
    """The same work by the standard tools: the copies, with the backup's first when there is one,
    every file written flushed, and with a backup the digests of the pair."""
    copies = [["cp", "-p", "BIG.BAT", "AUTOEXEC.BAT"], ["cp", "-p", "BIG.SYS", "CONFIG.SYS"]]
    written = ["AUTOEXEC.BAT", "CONFIG.SYS"]
    if backup:
        kept = [str(backups / "AUTOEXEC.BAT"), str(backups / "CONFIG.SYS")]
        copies = [["cp", "-p", "AUTOEXEC.BAT", kept[0]], ["cp", "-p", "CONFIG.SYS", kept[1]]] + copies
        written += kept
    return copies + [["sync", *written]] + ([["sha256sum", "BIG.BAT", "BIG.SYS"]] if backup else [])


def measure(program, drive, size, runs, backup=False, old_size=0):
    write_text(drive / "BIG.BAT", size, b"batch")
    write_text(drive / "BIG.SYS", size, b"configuration")
    backups = drive.parent / "backups"
    env = dict(os.environ, VELLMORA_DRIVE=str(drive), VELLMORA_RESTART="true")
    env.pop("VELLMORA_BACKUP", None)
    if backup:
        env["VELLMORA_BACKUP"] = str(backups)
    install, copy, peak = [], [], 0
    for _ in range(runs):
        fresh_destinations(drive, backups, old_size)
        seconds, memory = timed([program, "BIG"], drive, env)
        check_copied(drive)
        install.append(seconds)
        peak = max(peak, memory)

        fresh_destinations(drive, backups, old_size)
        seconds = sum(timed(argv, drive, env)[0] for argv in reference(backups, backup))
        check_copied(drive)
        copy.append(seconds)
    return statistics.median(install), statistics.median(copy), peak


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--dir", default=None, help="where the drive folder is made (a real disk)")
    parser.add_argument("--smoke", action="store_true",
                        help="one run of the 1 MB pair, goals not judged (the build's tests)")
    opts = parser.parse_args()
    sizes, runs = (SIZES[:1], 1) if opts.smoke else (SIZES, opts.runs)
    if not os.access(TIME, os.X_OK):
        raise SystemExit(f"{TIME} is missing (Debian's package time)")
    program = os.path.abspath(opts.program)
    met = True
    print(f"{'pair':>10} {'backup':>13} {'install':>10} {'reference':>11} {'ratio':>6} "
          f"{'peak memory':>12}")
    rows = [(size, False, 0) for size in sizes]
    if not opts.smoke:
        rows += [(SIZES[-1], True, 0), (SIZES[-1], True, SIZES[-1])]
    with tempfile.TemporaryDirectory(prefix="vellmora-install-", dir=opts.dir) as folder:
        drive = Path(folder) / "drive"
        drive.mkdir()
        for size, backup, old_size in rows:
            install, copy, peak = measure(program, drive, size, runs, backup, old_size)
            ratio = install / copy
            kept = "-" if not backup else f"of {old_size // MB} MB x 2" if old_size else "of 36 B"
            print(f"{size // MB:>4} MB x 2 {kept:>13} {install * 1000:>8.1f}ms "
                  f"{copy * 1000:>9.1f}ms {ratio:>6.2f} {peak / MB:>8.1f} MiB")
            met &= peak < MEMORY_GOAL
            if size == SIZES[-1]:
                met &= ratio <= RATIO_GOAL
    if opts.smoke:
        return 0
    print(f"goals: the {SIZES[-1] // MB} MB pair within {RATIO_GOAL} times cp -p and sync (with a "
          f"backup, the backup's cp -p too, and sha256sum), peak memory under "
          f"{MEMORY_GOAL // MB} MiB: {'met' if met else 'MISSED'}")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())

"""A direct install into a disk image (`vellmora-image IMAGE GAMES NAME`), side by side with what
mtools costs for the same change: two `mcopy -o -m` of the same files straight into the image and a
`sync` of it (mtools writes in place without flushing; the install flushes, so the reference does
too). Once on a large FAT32 image whose blocks are all written (so that nothing is cheap for being
a hole) and once on a 32 MiB FAT16 image: the install's cost should follow the change, not the
image. The install always puts in one pair and the reference the other, so that every run of
either changes both files.

Prints the medians, their ratios, the install's peak memory (GNU time) and the number of flushes it
makes (strace). Not a test: the large image takes gigabytes and a while to write; it is made when
this runs, in a folder of its own, and removed afterwards unless --keep."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

MB = 1 << 20
TIME = "/usr/bin/time"
FLUSH_CALLS = "fsync,fdatasync,sync,syncfs,sync_file_range,msync"
PAIRS = {
    "GAMES": (b"@ECHO OFF\r\nLH MOUSE\r\nSET BLASTER=A220 I5 D1\r\n" * 20,
              b"DEVICE=C:\\DOS\\HIMEM.SYS\r\nDOS=HIGH,UMB\r\nFILES=30\r\n" * 20),
    "WORK": (b"@ECHO OFF\r\nPATH C:\\DOS;C:\\WP51\r\n" * 30,
             b"DEVICE=C:\\DOS\\HIMEM.SYS\r\nBUFFERS=40\r\n" * 30),
}
CATALOGUE = b"GAMES\r\nGames\r\nThe games.\r\n\x1a"


def run(argv, **kwargs):
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, **kwargs)
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(map(str, argv))} failed: {done.stderr.decode()}")
    return done


def make_image(path, size_mib, fat_bits, cluster_sectors):
    """A volume over the whole file, every block of which has been written."""
    with open(path, "wb") as out:
        block = bytes(MB)
        for _ in range(size_mib):
            out.write(block)
        out.flush()
        os.fsync(out.fileno())
    run(["mkfs.fat", "-F", str(fat_bits), "-s", str(cluster_sectors), str(path)])
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    folder = Path(path).parent / "files"
    folder.mkdir(exist_ok=True)
    (folder / "AUTOEXEC.BAT").write_bytes(b"PATH C:\\DOS\r\n")
    (folder / "CONFIG.SYS").write_bytes(b"FILES=20\r\n")
    (folder / "VELLMORA.CFG").write_bytes(CATALOGUE)
    run(["mcopy", "-i", str(path), str(folder / "AUTOEXEC.BAT"), str(folder / "CONFIG.SYS"),
         "::/"], env=env)
    run(["mmd", "-i", str(path), "::/GAMES"], env=env)
    run(["mcopy", "-i", str(path), str(folder / "VELLMORA.CFG"), "::/GAMES/"], env=env)
    for name, (bat, sys_) in PAIRS.items():
        (folder / f"{name}.BAT").write_bytes(bat)
        (folder / f"{name}.SYS").write_bytes(sys_)
        run(["mcopy", "-i", str(path), str(folder / f"{name}.BAT"), str(folder / f"{name}.SYS"),
             "::/GAMES/"], env=env)
    return folder


def timed(argv, env):
    """Seconds and peak resident memory of one run."""
    report = tempfile.NamedTemporaryFile(delete=False)
    report.close()
    start = time.perf_counter()
    run([TIME, "-f", "%M", "-o", report.name, *argv], env=env)
    seconds = time.perf_counter() - start
    peak = int(Path(report.name).read_text().split()[-1]) * 1024
    os.unlink(report.name)
    return seconds, peak


def flushes(argv, env):
    """The flush calls one run makes, as strace counts them."""
    out = tempfile.NamedTemporaryFile(delete=False)
    out.close()
    # A sanitizer build's leak check cannot run under ptrace.
    env = dict(env, ASAN_OPTIONS=env.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    run(["strace", "-f", "-c", "-e", f"trace={FLUSH_CALLS}", "-o", out.name, *argv], env=env)
    total = 0
    for line in Path(out.name).read_text().splitlines():
        fields = line.split()
        if fields and fields[-1] in FLUSH_CALLS.split(","):
            total += int(fields[3])
    os.unlink(out.name)
    return total


def measure(front, image, folder, runs):
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    env.pop("VELLMORA_RESTART", None)
    env.pop("VELLMORA_BACKUP", None)
    ours, reference, peaks = [], [], []
    ours_name, other = list(PAIRS)
    # What stands in the image is the reference's pair before each install.
    run(["mcopy", "-o", "-m", "-i", str(image), str(folder / f"{other}.BAT"), "::/AUTOEXEC.BAT"],
        env=env)
    for _ in range(runs):
        seconds, peak = timed([front, str(image), "GAMES", ours_name], env)
        ours.append(seconds)
        peaks.append(peak)
        start = time.perf_counter()
        run(["mcopy", "-o", "-m", "-i", str(image), str(folder / f"{other}.BAT"),
             "::/AUTOEXEC.BAT"], env=env)
        run(["mcopy", "-o", "-m", "-i", str(image), str(folder / f"{other}.SYS"),
             "::/CONFIG.SYS"], env=env)
        run(["sync", str(image)])
        reference.append(time.perf_counter() - start)
    count = flushes([front, str(image), "GAMES", ours_name], env)
    fsck = subprocess.run(["fsck.fat", "-n", str(image)], capture_output=True)
    return {
        "install": statistics.median(ours),
        "mcopy": statistics.median(reference),
        "peak": max(peaks),
        "flushes": count,
        "fsck": fsck.returncode,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--front", required=True, help="the vellmora-image to measure")
    parser.add_argument("--large-gib", type=int, default=8)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--folder", help="where the images go (default: a new one in TMPDIR)")
    parser.add_argument("--keep", action="store_true", help="keep the images for another run")
    parser.add_argument("--smoke", action="store_true",
                        help="one run on a small image instead, so that the benchmark cannot rot")
    args = parser.parse_args()
    for tool in ("mkfs.fat", "mcopy", "strace", TIME):
        if shutil.which(tool) is None:
            raise SystemExit(f"{tool} is needed")

    base = Path(args.folder or tempfile.mkdtemp(prefix="vellmora-image-bench-"))
    base.mkdir(parents=True, exist_ok=True)
    large_mib = 64 if args.smoke else args.large_gib * 1024
    if args.smoke:
        args.runs = 1
    volumes = [
        (f"{large_mib // 1024 or large_mib} {'GiB' if large_mib >= 1024 else 'MiB'} FAT32",
         base / "large", large_mib, 32, 1 if args.smoke else 8),
        ("32 MiB FAT16", base / "small", 32, 16, 4),
    ]
    results = {}
    try:
        for label, folder, size_mib, bits, cluster in volumes:
            folder.mkdir(exist_ok=True)
            image = folder / "dos.img"
            files = folder / "files"
            if not image.exists() or not files.exists():
                print(f"making the {label} image ...", file=sys.stderr)
                files = make_image(image, size_mib, bits, cluster)
            results[label] = measure(args.front, image, files, args.runs)
    finally:
        if not args.keep:
            shutil.rmtree(base, ignore_errors=True)

    print(f"{'image':<16} {'install':>10} {'2 mcopy+sync':>13} {'ratio':>6} {'flushes':>8} "
          f"{'peak memory':>12} {'fsck':>5}")
    for label, r in results.items():
        print(f"{label:<16} {r['install'] * 1000:>8.1f}ms {r['mcopy'] * 1000:>11.1f}ms "
              f"{r['install'] / r['mcopy']:>6.2f} {r['flushes']:>8} "
              f"{r['peak'] / MB:>9.1f}MiB {r['fsck']:>5}")
    large, small = (results[label] for label, *_ in volumes)
    if args.smoke:
        if any(r["fsck"] != 0 for r in results.values()):
            raise SystemExit("fsck.fat found the images damaged")
        return
    print(f"large / small install: {large['install'] / small['install']:.2f} (goal at most 1.2); "
          f"large install / reference: {large['install'] / large['mcopy']:.2f} (goal at most 2); "
          f"peak memory {large['peak'] / MB:.1f} MiB (goal under 8)")


if __name__ == "__main__":
    main()

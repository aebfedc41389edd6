"""Lists the program's functions that its start runs, for the linker to lay together.

One session on bench/compare's drive under callgrind, as a user's first moments go: the menu's
first screen, a Down and an Up, F1 into the editor, a PgDn, Esc out of the editor and Esc out of
the menu. Every function of the program itself (the C++ run time linked into it included) that ran
is written, one mangled name per line, after the entry point: those of the menu's first screen
first, then those that F1 added, then the rest, each group in order of the instructions its
functions took, so that the first screen needs the fewest pages of code.
"""

import argparse
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import work
from pty_session import Session

# The keys after the first screen; a profile part is dumped after the first screen and after F1.
KEYS = ["Down", "Up", "F1", "PgDn", "Esc", "Esc"]
DUMP_AFTER = {"F1"}
# Callgrind is slow: every response gets this long.
LIMIT = 60.0


def run_session(program, profile, folder):
    drive = folder / "drive"
    work.make_drive(drive)
    home = folder / "home"
    home.mkdir()
    env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
           "PATH": "/usr/bin:/bin", "HOME": str(home), "VELLMORA_DRIVE": str(drive)}
    argv = ["valgrind", "-q", "--tool=callgrind", "--demangle=no", f"--callgrind-out-file={profile}",
            program]
    s = Session(argv, drive, env)
    try:
        s.first_screen(limit=LIMIT)
        dump(s.pid)
        for key in KEYS:
            s.press(key, limit=LIMIT)
            if key in DUMP_AFTER:
                dump(s.pid)
        status = s.wait_end(limit=LIMIT)
    finally:
        s.kill()
    parts = sorted(Path(profile).parent.glob(Path(profile).name + ".*"),
                   key=lambda p: int(p.suffix[1:]))
    if status is None or len(parts) != len(DUMP_AFTER) + 1 or not Path(profile).exists():
        sys.exit("start_functions: the session under callgrind did not end as the keys asked")
    return [str(p) for p in parts] + [profile]


def dump(pid):
    """Ends a part of the profile where the session stands (callgrind writes PROFILE.N)."""
    subprocess.run(["callgrind_control", "--dump", str(pid)], check=True, capture_output=True)


def functions_of(profile, program):
    """The program's own functions in the profile, by their instructions, most first."""
    listing = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", profile],
                             check=True, capture_output=True, text=True).stdout
    suffix = f"[{Path(program).resolve()}]"
    row = re.compile(r"^\s*([\d,]+) \([\s\d.]+%\)\s+\S*?:(\S+) (\[.*\])$")
    found = []
    for line in listing.splitlines():
        m = row.match(line)
        if m and m[3] == suffix and not m[2].startswith("0x"):
            found.append((int(m[1].replace(",", "")), m[2]))
    return [name for _, name in sorted(found, key=lambda f: -f[0])]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    folder = Path(tempfile.mkdtemp(prefix="vellmora-start-"))
    try:
        profile = folder / "callgrind.out"
        # The entry point runs first of all, before callgrind sees the program's own code.
        names = ["_start"]
        for part in run_session(str(Path(args.program).resolve()), str(profile), folder):
            names += [name for name in functions_of(part, args.program) if name not in names]
    finally:
        shutil.rmtree(folder)
    Path(args.out).write_text("".join(f"{name}\n" for name in names))
    print(f"{len(names)} functions in {args.out}")


if __name__ == "__main__":
    main()

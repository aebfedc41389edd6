#!/usr/bin/env python3
"""Shell completion: the bash completion that `cmake --install` puts where bash-completion looks
offers, in a clean shell, the base names of the catalogue in the current folder as the program
lists them (vellmora --list), matched case-insensitively and each once, "/C" and the long
options; "/C" after a base name; the backups after --restore (vellmora --restore --list). A
catalogue of 10 MB completes at once.

Run:  completion_test.py --build BUILD_DIR
Exit code 77 means skipped (bash-completion missing; scripts/setup installs it).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
LOADER = "/usr/share/bash-completion/bash_completion"
DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "demo")
OPTIONS = ["/C", "--help", "--version", "--check", "--list", "--restore"]

# Loads the completion as bash-completion does for a command typed, then asks it as <Tab> would:
# the words on the line are the arguments, the last one the word being completed.
ASK = r'''
source "$LOADER"
__load_completion "$COMMAND" || { echo "no completion found for $COMMAND" >&2; exit 3; }
binding=$(complete -p "$COMMAND") || exit 4
function=${binding#*-F }
function=${function%% *}
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
"$function" "$COMMAND" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def offered(stage, cwd, words, settings=None, command="vellmora"):
    env = {"PATH": os.path.join(stage, "bin") + ":/usr/bin:/bin", "HOME": stage,
           "LANG": "C.UTF-8", "LOADER": LOADER, "VELLMORA_DRIVE": cwd, "COMMAND": command,
           "XDG_DATA_DIRS": os.path.join(stage, "share"), **(settings or {})}
    result = subprocess.run(["bash", "--norc", "--noprofile", "-c", ASK, "bash", command,
                             *words], cwd=cwd, env=env, capture_output=True, text=True)
    expect(result.returncode == 0 and result.stderr == "",
           "%s in %s: exit code %d\n%s" % (words, cwd, result.returncode, result.stderr))
    return [w for w in result.stdout.split("\n") if w]


def catalogue_base_names(data):
    """The base names as the program reads the catalogue: lines end at CR (with an LF after it),
    the text at 1Ah, three lines an entry, an entry only where text is left, 100 at most."""
    text = data.split(b"\x1a")[0]
    names, pos, line = [], 0, 0
    while pos < len(text) and line < 300:
        end = text.find(b"\r", pos)
        end = len(text) if end < 0 else end
        if line % 3 == 0:
            names.append(text[pos:end][:8].decode("cp437"))
        pos = end + 1
        if text[pos:pos + 1] == b"\n":
            pos += 1
        line += 1
    return [n for n in names if n]


def install_stage(build, scratch):
    """The build installed below scratch, as `cmake --install` lays it out; its prefix."""
    stage = os.path.join(scratch, "stage")
    result = subprocess.run(["cmake", "--install", build, "--prefix", stage],
                            capture_output=True, text=True)
    expect(result.returncode == 0, "cmake --install: " + result.stderr)
    return stage


def run(body, prefix, tools=()):
    """The test program: its command line read, skipped where bash-completion or one of tools is
    missing, else body(opts, scratch) run in a scratch folder removed after it; the exit code."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    opts = parser.parse_args()
    for needed in tools:
        if shutil.which(needed) is None:
            print("SKIPPED: %s is not installed (scripts/setup installs it)" % needed)
            return SKIP
    if not os.path.isfile(LOADER):
        print("SKIPPED: bash-completion is not installed (scripts/setup installs it)")
        return SKIP
    scratch = tempfile.mkdtemp(prefix=prefix)
    try:
        body(opts, scratch)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("passed")
    return 0


def main(opts, scratch):
    stage = install_stage(opts.build, scratch)
    expect(os.path.isfile(os.path.join(stage, "share", "bash-completion", "completions",
                                       "vellmora")), "no completion installed")

    # The demo drive: every entry of its catalogue, then the options.
    drive = os.path.join(scratch, "drive")
    shutil.copytree(DEMO, drive)
    boot = os.path.join(drive, "BOOT")
    with open(os.path.join(boot, "VELLMORA.CFG"), "rb") as f:
        demo_names = catalogue_base_names(f.read())
    expect(len(demo_names) == 12 and "GAMES" in demo_names, "the demo's names: %r" % demo_names)
    games = [n for n in demo_names if n.startswith("GA")]
    for words, want in ((["vellmora", ""], demo_names + OPTIONS),
                        (["vellmora", "GA"], games),
                        (["vellmora", "g"], games),
                        (["vellmora", "--check", "ga"], games),
                        (["vellmora", "--r"], ["--restore"]),
                        (["vellmora", "/"], ["/C"]),
                        (["vellmora", "GAMES", ""], ["/C"]),
                        (["vellmora", "/C", ""], []),
                        (["vellmora", "--help", ""], []),
                        (["vellmora", "GAMES", "/C", ""], [])):
        got = offered(stage, boot, words[1:])
        expect(got == want, "%s on the demo drive: %r, not %r" % (words, got, want))
    expect(offered(stage, drive, [""]) == OPTIONS, "without a catalogue: the options alone")
    expect(offered(stage, boot, ["--restore", ""]) == ["--list"],
           "--restore without the setting: %r" % offered(stage, boot, ["--restore", ""]))

    # The catalogue's own rules: a lone LF is part of a line, a name keeps 8 bytes, an entry
    # cut short counts, nothing after the 1Ah, a name in code page 437 comes in UTF-8, the
    # file's name in any case.
    odd = os.path.join(scratch, "odd")
    os.mkdir(odd)
    data = (b"LONGNAME9\r\nTitle\r\nDesc\r\n" b"CR\rTitle\rDesc\r" b"\r\nEmpty base\r\nD\r\n"
            b"LF\nJOINED\r\nT\r\nD\r\n" b"SPIEL\x84\r\nT\r\nD\r\n" b"SHORT\r\nT"
            b"\x1aAFTER\r\nT\r\nD\r\n")
    with open(os.path.join(odd, "vellmora.cfg"), "wb") as f:
        f.write(data)
    want = ["LONGNAME", "CR", "LF\nJOINE", "SPIEL\u00e4", "SHORT"]
    expect(catalogue_base_names(data) == want, "the oracle: %r" % catalogue_base_names(data))
    # A control code shows as the screen shows it (LF as its glyph), breaking no line.
    got = offered(stage, odd, [""])[:-len(OPTIONS)]
    expect(got == ["LONGNAME", "CR", "LF\u25d9JOINE", "SPIEL\u00e4", "SHORT"],
           "the odd catalogue: %r" % got)
    # A name twice is offered once.
    with open(os.path.join(odd, "vellmora.cfg"), "wb") as f:
        f.write(b"GAMES\r\nA\r\nB\r\ngames\r\nC\r\nD\r\nGAMES\r\nE\r\nF\r\n")
    got = offered(stage, odd, ["g"])
    expect(got == ["GAMES", "games"], "a name twice: %r" % got)
    # 10 MB in one base-name line, then entries: read once, linearly.
    with open(os.path.join(odd, "vellmora.cfg"), "wb") as f:
        f.write(b"X" * (10 << 20) + b"\r\nT\r\nD\r\nGAMES\r\nT\r\nD\r\n")
    started = time.monotonic()
    got = offered(stage, odd, ["G"])
    took = time.monotonic() - started
    expect(got == ["GAMES"] and took < 3, "10 MB: %r in %.1f s" % (got, took))
    # A read-only catalogue is one the program does not take.
    os.chmod(os.path.join(odd, "vellmora.cfg"), 0o444)
    expect(offered(stage, odd, [""]) == OPTIONS, "a read-only catalogue offered names")

    # --restore: the backup folders; a path is completed as folders.
    backups = os.path.join(scratch, "backups")
    for name in ("2025-01-31_142502", "2025-01-31_142502-2", "2026-12-24_080000Z", "notes"):
        os.makedirs(os.path.join(backups, name))
    with open(os.path.join(backups, "journal.txt"), "w") as f:
        f.write("")
    got = offered(stage, boot, ["--restore", ""], {"VELLMORA_BACKUP": backups})
    expect(got == ["2026-12-24_080000Z", "2025-01-31_142502-2", "2025-01-31_142502", "--list"],
           "--restore, newest first: %r" % got)
    got = offered(stage, boot, ["--restore", "2026"], {"VELLMORA_BACKUP": backups})
    expect(got == ["2026-12-24_080000Z"], "--restore 2026: %r" % got)
    got = offered(stage, scratch, ["--restore", "backups/2026"])
    expect(got == ["backups/2026-12-24_080000Z"], "--restore with a path: %r" % got)


if __name__ == "__main__":
    sys.exit(run(main, "vellmora-completion-"))

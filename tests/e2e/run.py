#!/usr/bin/env python3
"""Runs one end-to-end case: the built programs in a real terminal (tmux, on a server of its own).

Run:  run.py CASE --vellmora PATH --keyshow PATH --cmake PATH --build-dir PATH
The cases are the case_ functions of the topic files beside this one (*_cases.py); they are
written on harness.py (the terminal, the screen as cells, the shared checks) and flows.py (what
several topics do alike). Exit code 77 means skipped (no tmux, or a tool a case needs).
"""

import argparse
import importlib
import os
import shutil
import sys
import tempfile

from harness import SKIP, Failure, Skipped, Tmux


def cases():
    """Every case_ function of the topic files, by its name without "case_"."""
    found = {}
    folder = os.path.dirname(os.path.abspath(__file__))
    for file in sorted(os.listdir(folder)):
        if file.endswith("_cases.py"):
            module = importlib.import_module(file[:-3])
            found.update((name[5:], fn) for name, fn in vars(module).items()
                         if name.startswith("case_"))
    return found


def main():
    known = cases()
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(known))
    parser.add_argument("--vellmora", required=True)
    parser.add_argument("--keyshow", required=True)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build-dir", required=True)
    opts = parser.parse_args()
    opts.vellmora, opts.keyshow = os.path.abspath(opts.vellmora), os.path.abspath(opts.keyshow)
    case = known[opts.case]
    if not getattr(case, "without_tmux", False) and shutil.which("tmux") is None:
        print("SKIPPED: tmux is not installed (scripts/setup installs it)")
        return SKIP
    tmux = Tmux(opts.case)
    drive = tempfile.mkdtemp(prefix="vellmora-e2e-")
    try:
        case(tmux, drive, opts)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    except Skipped as reason:
        print("SKIPPED: %s" % reason)
        return SKIP
    finally:
        tmux.stop()
        shutil.rmtree(drive, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

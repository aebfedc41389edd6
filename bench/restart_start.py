"""The start's cost of a restart setting (run bench/restart_start): `vellmora NOSUCH` without a
terminal, which checks VELLMORA_RESTART and then finds nothing to install, without the setting and
with /bin/true (a path), true (a shell builtin) and vellmora-dosbox (which runs its own --check),
the four taking turns, run after run. The table holds the medians and the least of the runs; the
goal is on the medians: each setting within 1.0 ms of the start without one. The exit status is 1
when it is missed."""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

GOAL_MS = 1.0


def start_ms(program, env, devnull):
    """One start, from the spawn to the end; its exit status must be 1 (nothing found)."""
    begin = time.perf_counter_ns()
    pid = os.posix_spawn(program, [program, "NOSUCH"], env,
                         file_actions=[(os.POSIX_SPAWN_DUP2, devnull, fd) for fd in (0, 1, 2)])
    _, status = os.waitpid(pid, 0)
    elapsed = (time.perf_counter_ns() - begin) / 1e6
    if os.waitstatus_to_exitcode(status) != 1:
        sys.exit("restart_start: %s ended with status %d, not 1 (the setting refused?)"
                 % (program, os.waitstatus_to_exitcode(status)))
    return elapsed


def refusal(program, env):
    """What the program says when it refuses the setting (vellmora-dosbox's check fails where
    DOSBox is missing, say), which would make its start a refusal's; empty when it takes it."""
    result = subprocess.run([program, "NOSUCH"], env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True)
    return "".join(line for line in result.stderr.splitlines(True)
                   if line.startswith("vellmora: VELLMORA_RESTART"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the vellmora binary")
    parser.add_argument("--dosbox", required=True, help="the vellmora-dosbox script")
    parser.add_argument("--runs", type=int, default=60)
    parser.add_argument("--smoke", action="store_true", help="a few runs, and no goal")
    args = parser.parse_args()
    runs = 3 if args.smoke else args.runs

    settings = [("without", None), ("/bin/true", "/bin/true"), ("true", "true"),
                ("vellmora-dosbox", os.path.abspath(args.dosbox))]
    times = {name: [] for name, _ in settings}
    with tempfile.TemporaryDirectory(prefix="vellmora-restart-start-") as drive:
        open(os.path.join(drive, "VELLMORA.CAT"), "w").close()
        # vellmora-dosbox's check wants a display; the dummy driver stands for one.
        env = dict(os.environ, VELLMORA_DRIVE=drive, SDL_VIDEODRIVER="dummy", TERM="dumb")
        env.pop("VELLMORA_RESTART", None)
        devnull = os.open(os.devnull, os.O_RDWR)
        for name, value in settings:
            if value and (why := refusal(args.program, dict(env, VELLMORA_RESTART=value))):
                if not args.smoke:
                    sys.exit("restart_start: %s is refused: %s" % (name, why))
                print("%s is refused, so its start is a refusal's: %s" % (name, why.strip()))
        for _ in range(runs):
            for name, value in settings:
                run_env = dict(env, VELLMORA_RESTART=value) if value else env
                times[name].append(start_ms(args.program, run_env, devnull))

    base = statistics.median(times["without"])
    missed = 0
    print("%-16s %8s %8s %8s" % ("setting", "median", "least", "more"))
    for name, _ in settings:
        median = statistics.median(times[name])
        print("%-16s %6.2fms %6.2fms %+6.2fms" % (name, median, min(times[name]), median - base))
        missed += median - base > GOAL_MS
    print("load: %.1f %.1f %.1f" % os.getloadavg())
    if args.smoke:
        return 0
    print("goal: each setting within %.1f ms of the start without one: %s"
          % (GOAL_MS, "MISSED" if missed else "met"))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The program on the kernel's own FAT drivers, in a small virtual machine (QEMU, software
emulation): one boot for each case below, each judged on the host.

Run one case:  vm_test.py CASE --build-dir BUILD --vellmora PATH [--program NAME=PATH ...]
Exit code 77 means skipped, with the reason on a line "SKIPPED: ..." (no QEMU, no static busybox,
or no kernel package to be had). VELLMORA_VM_ACCEL=kvm boots with KVM instead of TCG.
"""

import argparse
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))  # the harness: Failure, Skipped, tmux

import card  # noqa: E402
import guest  # noqa: E402
import loop_image  # noqa: E402
import mount_cases  # noqa: E402
import program_cases  # noqa: E402
import serial_cases  # noqa: E402
import written_images  # noqa: E402
from harness import SKIP, Failure, Skipped, Tmux  # noqa: E402


def case_mounts(opts, work):
    """vellmora GAMES and GAMES /C on the table of mounts, a read-only mount and a national name;
    the cards judged with fsck.fat, mtools and their raw directory entries. vellmora-image on an
    image file that is loop-mounted: refused, the file as it was."""
    boot = guest.Boot(work, opts.build_dir)
    boot.program("vellmora", opts.vellmora)
    mount_cases.plan_installs(boot, work)
    before = mount_cases.plan_read_only(boot, work)
    mount_cases.plan_national(boot, work)
    loop_image.plan(boot, work)
    results = boot.run()
    print(boot.timing())
    checks = card.Checks()
    mount_cases.check_installs(checks, results, work)
    mount_cases.check_read_only(checks, results, work, before)
    mount_cases.check_national(checks, results, work)
    loop_image.check(checks, results)
    checks.done()


def case_programs(opts, work):
    """The reliability and platform test programs, whole, on a kernel with FAT: every case they
    run there passes."""
    ran_in_vm = os.path.join(opts.build_dir, "ran_in_vm.txt")
    if os.path.exists(ran_in_vm):
        os.remove(ran_in_vm)
    boot = guest.Boot(work, opts.build_dir)
    program_cases.plan(boot, opts.programs)
    results = boot.run()
    print(boot.timing())
    program_cases.check(results, opts.programs, opts.build_dir)


def case_serial_line(opts, work):
    """The menu's Enter, then F1, typing and F2 in the editor, over the guest's serial line."""
    if not shutil.which("tmux"):
        raise Skipped("no tmux (scripts/setup test installs it)")
    boot = guest.Boot(work, opts.build_dir)
    boot.program("vellmora", opts.vellmora)
    path = os.path.join(work, "serial.img")
    serial_cases.plan(boot, path)
    results = boot.run_on_terminal(Tmux("vm"), serial_cases.drive)
    print(boot.timing())
    checks = card.Checks()
    serial_cases.check(checks, results, path)
    checks.done()


def case_images(opts, work):
    """The images vellmora-image wrote, on every layout, read back by the guest's vfat."""
    import flows  # tests/e2e: the program installed as cmake --install lays it out
    boot = guest.Boot(work, opts.build_dir)
    images = written_images.plan(boot, flows.install(opts, work), work)
    results = boot.run()
    print(boot.timing())
    checks = card.Checks()
    written_images.check(checks, results, images)
    checks.done()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case")
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--vellmora", required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--program", action="append", default=[],
                        help="NAME=PATH of a test program to run in the guest")
    opts = parser.parse_args()
    opts.build_dir, opts.vellmora = os.path.abspath(opts.build_dir), os.path.abspath(opts.vellmora)
    opts.programs = {name: os.path.abspath(path)
                     for name, path in (p.split("=", 1) for p in opts.program)}
    work = os.path.join(opts.build_dir, "tests/vm", opts.case)
    shutil.rmtree(work, ignore_errors=True)
    try:
        globals()["case_" + opts.case](opts, work)
    except Skipped as e:
        print("SKIPPED: %s" % e)
        return SKIP
    except Failure as e:
        print("FAILED: %s" % e)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

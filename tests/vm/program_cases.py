"""The reliability and platform test programs, whole, in the guest, where the kernel has FAT: a
case that the host must skip for want of a FAT driver runs there.

Which cases those are is not listed here: every case that passed in the guest goes to
ran_in_vm.txt in the build folder, and scripts/test, which has this host's results from ctest,
shows a case skipped here that passed there as run in the VM. (Running the programs here a second
time to find out would race ctest's own runs of them for loop devices and mounts.)
"""

import os
import xml.etree.ElementTree as tree

from harness import Failure


class Case:
    def __init__(self, element):
        self.name = "%s.%s" % (element.get("classname"), element.get("name"))
        failure = element.find("failure")
        skipped = element.find("skipped")
        if failure is not None:
            self.result, self.why = "failed", failure.get("message", "")
        elif skipped is not None or element.get("result") == "skipped":
            self.result = "skipped"
            # GoogleTest's message is "file:line", "Skipped" and the reason, a line each.
            message = skipped.get("message", "") if skipped is not None else ""
            self.why = message.strip().split("\n")[-1]
        else:
            self.result, self.why = "passed", ""


def cases(xml_bytes):
    return {c.name: c for c in map(Case, tree.fromstring(xml_bytes).iter("testcase"))}


def plan(boot, programs):
    for tool in ("mkfs.fat", "fsck.fat"):  # the full-disk cases make and mount a FAT image
        boot.host_program(tool)
    for name, path in sorted(programs.items()):
        boot.program(name, path)
        boot.plan.append("test_program %s" % name)


def check(results, programs, build_dir):
    problems, passed, lines = [], [], []
    for name in sorted(programs):
        if name + ".xml" not in results:
            problems.append("%s left no results in the guest:\n%s"
                            % (name, results.get(name + ".out", b"").decode("utf-8", "replace")))
            continue
        guest = cases(results[name + ".xml"])
        for case in guest.values():
            if case.result == "failed":
                problems.append("%s %s failed in the VM: %s" % (name, case.name, case.why))
            elif case.result == "skipped":
                lines.append("skipped in the VM: %s %s: %s" % (name, case.name, case.why))
            else:
                passed.append(case.name)
        counts = {r: sum(c.result == r for c in guest.values()) for r in ("passed", "skipped")}
        lines.append("%s in the VM: %d passed, %d skipped" % (name, counts["passed"],
                                                            counts["skipped"]))
    with open(os.path.join(build_dir, "ran_in_vm.txt"), "w") as f:
        f.writelines(name + "\n" for name in passed)
    print("\n".join(lines))
    if problems:
        raise Failure("\n".join(problems))

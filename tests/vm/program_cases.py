"""The reliability and platform test programs, whole, in the guest, where the kernel has FAT: a
case that the host must skip for want of a FAT driver runs there.

Which cases those are is found, not listed: each program also runs here on the host, and a case
skipped here that passed in the guest is reported as run in the VM. The list goes to
ran_in_vm.txt in the build folder, from which scripts/test shows those cases as run in the VM
among its skipped tests' reasons.
"""

import os
import subprocess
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


class OnHost:
    """The programs run on this host meanwhile, for the cases that come out skipped here."""

    def __init__(self, programs, work):
        self.runs = {}
        for name, path in programs.items():
            folder = os.path.join(work, "host-" + name)
            os.makedirs(folder, exist_ok=True)
            xml = os.path.join(folder, "cases.xml")
            process = subprocess.Popen([path, "--gtest_output=xml:" + xml], cwd=folder,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.runs[name] = (process, xml)

    def cases(self, name):
        process, xml = self.runs[name]
        process.wait()
        with open(xml, "rb") as f:
            return cases(f.read())


def check(results, programs, on_host, build_dir):
    problems, ran_in_vm, lines = [], [], []
    for name in sorted(programs):
        if name + ".xml" not in results:
            problems.append("%s left no results in the guest:\n%s"
                            % (name, results.get(name + ".out", b"").decode("utf-8", "replace")))
            continue
        guest = cases(results[name + ".xml"])
        host = on_host.cases(name)
        for case in guest.values():
            if case.result == "failed":
                problems.append("%s %s failed in the VM: %s" % (name, case.name, case.why))
        for case in host.values():
            if case.result != "skipped":
                continue
            in_guest = guest.get(case.name)
            if in_guest is None or in_guest.result != "passed":
                problems.append("%s %s is skipped here (%s) and not passed in the VM either: %s"
                                % (name, case.name, case.why,
                                   in_guest.result if in_guest else "not run"))
            else:
                ran_in_vm.append(case.name)
                lines.append("ran in the VM: %s %s passed (here: %s)"
                             % (name, case.name, case.why))
        counts = {r: sum(c.result == r for c in guest.values()) for r in ("passed", "skipped")}
        lines.append("%s in the VM: %d passed, %d skipped" % (name, counts["passed"],
                                                            counts["skipped"]))
    with open(os.path.join(build_dir, "ran_in_vm.txt"), "w") as f:
        f.writelines(name + "\n" for name in ran_in_vm)
    print("\n".join(lines))
    if problems:
        raise Failure("\n".join(problems))

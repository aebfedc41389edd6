#!/usr/bin/env python3
"""The install and the Debian package: `cmake --install` and the package built by CPack put the
program, the restart command and the manual page in place, the program runs from there, and
`man -l` renders the page without a warning, with the keys the key tables bind. The package holds
its manual pages compressed, a copyright file and a changelog of its own version, and lintian (where
it is installed) finds no error and no warning in it.

Run:  package_test.py --build BUILD_DIR --source SOURCE_DIR
Exit code 77 means skipped (a tool missing; scripts/setup installs them).
"""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
ENV = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", MANWIDTH="80", MANPAGER="cat")


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def run(*args, **kwargs):
    result = subprocess.run(list(args), capture_output=True, text=True, env=ENV, **kwargs)
    expect(result.returncode == 0, "%s: exit code %d\n%s%s" % (" ".join(args), result.returncode,
                                                              result.stdout, result.stderr))
    return result


def version(source):
    with open(os.path.join(source, "CMakeLists.txt")) as f:
        return re.search(r"project\(vellmora VERSION ([0-9.]+)", f.read()).group(1)


def expect_installed(prefix, manual_folder, want_version, page_suffix=""):
    for name in ("vellmora", "vellmora-dosbox", "vellmora-image"):
        path = os.path.join(prefix, "bin", name)
        expect(os.access(path, os.X_OK), "%s is not an installed program" % path)
    page = os.path.join(prefix, manual_folder, "man1", "vellmora.1" + page_suffix)
    expect(os.path.isfile(page), "no manual page at %s" % page)
    for name in ("vellmora", "vellmora-image"):
        out = run(os.path.join(prefix, "bin", name), "--version", cwd="/")
        expect(out.stdout == "%s %s\n" % (name, want_version) and out.stderr == "",
               "--version of the installed %s: %r" % (name, out))
    return page


def expect_renders(page):
    """man -l without a warning, and the page's own words and the tables' keys in it."""
    shown = run("man", "--warnings", "-l", page)
    expect(shown.stderr == "", "man -l warns:\n" + shown.stderr)
    with (gzip.open if page.endswith(".gz") else open)(page, "rb") as f:
        source = f.read()
    strict = run("groff", "-man", "-Tutf8", "-ww", "-z", input=source.decode())
    expect(strict.stderr == "", "groff warns:\n" + strict.stderr)
    text = shown.stdout
    for words in ("VELLMORA(1)", "THE MENU", "THE EDITOR", "VELLMORA_BACKUP", "journal.txt", "DOSBOX",
                  "DOSBox reads no CONFIG.SYS",
                  "Vellmora " + version(OPTS.source)):
        expect(words in text, "the rendered page has no %r" % words)
    # Keys as the tables bind them: a sequence of the pick list's, one of the memo's ...
    # and the editor's exit commands, which it adds to the memo's table at run time.
    for key, words in (("Ctrl-Q R", "the first entry"), ("Ctrl-Q Y", "delete to the end of the line"),
                       ("Ctrl-K S, F2", "save both files and go on editing")):
        expect(re.search(r"%s\n\s+%s" % (re.escape(key), re.escape(words)), text),
               "the page does not list %s: %s" % (key, words))


def expect_debian_files(usr, want_version):
    """Every manual page compressed; the copyright file; a changelog whose latest entry is this
    version; the shell completion where bash-completion loads it."""
    completion = os.path.join(usr, "share", "bash-completion", "completions", "vellmora")
    expect(os.path.isfile(completion), "no shell completion at %s" % completion)
    pages = [os.path.join(top, n) for top, _, names in os.walk(os.path.join(usr, "share", "man"))
             for n in names]
    expect(pages and all(p.endswith(".gz") for p in pages), "manual pages: %r" % pages)
    doc = os.path.join(usr, "share", "doc", "vellmora")
    with open(os.path.join(doc, "copyright")) as f:
        expect(f.readline().startswith("Format: "), "the copyright file is not machine-readable")
    with gzip.open(os.path.join(doc, "changelog.gz"), "rt") as f:
        latest = f.readline()
    expect(latest.startswith("vellmora (%s) " % want_version), "changelog starts: %r" % latest)


def expect_lintian_clean(deb):
    """No error and no warning from lintian; left out where it is not installed."""
    if shutil.which("lintian") is None:
        print("lintian is not installed: the package was not checked by it")
        return
    result = subprocess.run(["lintian", "--fail-on", "error,warning", deb], capture_output=True,
                            text=True, env=ENV)
    print("lintian: %s" % (result.stdout.strip() or "nothing to say"))
    expect(result.returncode == 0, "lintian finds:\n" + result.stdout + result.stderr)


def main():
    scratch = tempfile.mkdtemp(prefix="vellmora-package-")
    try:
        want = version(OPTS.source)

        stage = os.path.join(scratch, "stage")
        run("cmake", "--install", OPTS.build, "--prefix", stage)
        expect_renders(expect_installed(stage, os.path.join("share", "man"), want))

        packages = os.path.join(scratch, "packages")
        run("cpack", "-G", "DEB", "--config", os.path.join(OPTS.build, "CPackConfig.cmake"),
            "-B", packages)
        debs = [n for n in os.listdir(packages) if n.endswith(".deb")]
        expect(len(debs) == 1, "packages made: %r" % os.listdir(packages))
        deb = os.path.join(packages, debs[0])
        fields = run("dpkg-deb", "-f", deb, "Package", "Version", "Depends").stdout
        expect(re.search(r"^Package: vellmora$", fields, re.M) and
               re.search(r"^Version: %s$" % re.escape(want), fields, re.M) and
               re.search(r"^Depends: .*libc6", fields, re.M) and
               re.search(r"^Depends: .*libssl3 \| libssl3t64", fields, re.M),
               "package fields:\n" + fields)
        root = os.path.join(scratch, "root")
        run("dpkg-deb", "-x", deb, root)
        expect_renders(expect_installed(os.path.join(root, "usr"), os.path.join("share", "man"),
                                        want, ".gz"))
        expect_debian_files(os.path.join(root, "usr"), want)
        expect_lintian_clean(deb)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    OPTS = parser.parse_args()
    missing = [t for t in ("cpack", "dpkg-deb", "man", "groff") if shutil.which(t) is None]
    if missing:
        print("SKIPPED: %s not installed (scripts/setup installs them)" % ", ".join(missing))
        sys.exit(SKIP)
    sys.exit(main())

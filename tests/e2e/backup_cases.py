"""The drive's lock and the backups, with the built program: runs at the same moment on one drive,
a drive held by another run, backup folders turned against the user, a restore that fails."""

import fcntl
import hashlib
import os
import re
import shutil
import subprocess
import time

from harness import *
from flows import *


LOCK_NAME = "VELLMORA.LCK"
HELD = ("another vellmora is writing to this drive and was not done within 10 seconds")


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(opts, args, drive, env, timeout=60):
    """The program without a terminal: exit code, standard output and error, seconds taken."""
    start = time.monotonic()
    try:
        result = subprocess.run([opts.vellmora] + args, cwd=drive, stdin=subprocess.DEVNULL,
                                capture_output=True, env=env, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure("%r did not end within %d s" % (args, timeout))
    return (result.returncode, result.stdout.decode(), result.stderr.decode(),
            time.monotonic() - start)


def journal_lines(backups):
    path = os.path.join(backups, "journal.txt")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return f.read().splitlines()


def written_fields(data):
    return "%d %s" % (len(data), hashlib.sha256(data).hexdigest())


def state(drive, backups):
    """Every file of the drive and of the backups with its bytes and date, to tell that nothing
    changed. The lock file is left alone: a close of it by this process would end the lock that
    hold_drive holds."""
    found = {}
    for top in (drive, backups):
        for folder, _, files in os.walk(top):
            for name in files:
                if name == LOCK_NAME:
                    continue
                path = os.path.join(folder, name)
                st = os.lstat(path)
                found[path] = (st.st_mode, st.st_mtime_ns,
                               read(path) if os.path.isfile(path) and st.st_size < 1 << 20
                               else st.st_size)
    return found


def hold_drive(drive):
    """Holds the drive's lock as another run would (a lock of this process on the lock file)."""
    fd = os.open(os.path.join(drive, LOCK_NAME), os.O_RDWR | os.O_CREAT, 0o644)
    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    return fd


def pairs_drive(drive, pairs):
    for name, (bat, sys_) in pairs.items():
        write(os.path.join(drive, name + ".BAT"), bat)
        write(os.path.join(drive, name + ".SYS"), sys_)
    write(os.path.join(drive, "AUTOEXEC.BAT"), b"@ECHO OLD\r\n")
    write(os.path.join(drive, "CONFIG.SYS"), b"FILES=10\r\n")


@without_tmux
def case_two_installs_at_once(tmux, drive, opts):
    """100 rounds of two runs started at the same moment installing different pairs on one drive:
    every round leaves one pair whole, each journal line gives the sizes and digests of the pair it
    names, the last line names the pair on the drive, and no lock file stays behind."""
    backups = os.path.join(drive, "backups")
    os.mkdir(backups)
    pairs = {"ALPHA": (b"REM alpha\r\n" * 6000, b"FILES=20\r\n" * 3000),
             "BETA": (b"REM beta, longer\r\n" * 5000, b"BUFFERS=30\r\n" * 4000)}
    pairs_drive(drive, pairs)
    env = dict(ENV, VELLMORA_DRIVE=drive, VELLMORA_BACKUP=backups)
    rounds, mixed, misnamed = 100, 0, 0
    start = time.monotonic()
    for n in range(rounds):
        runs = [subprocess.Popen([opts.vellmora, name], cwd=drive, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
                for name in pairs]
        for p in runs:
            _, err = p.communicate(timeout=60)
            expect(p.returncode == 0 and b"vellmora: warm restart\n" in err,
                   "round %d: exit %d, %r" % (n, p.returncode, err))
        installed = (read(os.path.join(drive, "AUTOEXEC.BAT")),
                     read(os.path.join(drive, "CONFIG.SYS")))
        if installed not in pairs.values():
            mixed += 1
        lines = journal_lines(backups)
        expect(len(lines) == 2 * (n + 1), "round %d: %d journal lines" % (n, len(lines)))
        if pairs[lines[-1].split("\t")[2]] != installed:
            misnamed += 1
    elapsed = time.monotonic() - start
    wrong = 0
    for line in journal_lines(backups):
        fields = line.split("\t")
        bat, sys_ = pairs[fields[2]]
        if fields[4:] != ["AUTOEXEC.BAT " + written_fields(bat),
                          "CONFIG.SYS " + written_fields(sys_)]:
            wrong += 1
    expect(mixed == 0 and misnamed == 0 and wrong == 0,
           "of %d rounds %d left a mixed pair and %d a journal whose last line names another; %d "
           "of %d journal lines give digests of another pair"
           % (rounds, mixed, misnamed, wrong, 2 * rounds))
    expect(not os.path.exists(os.path.join(drive, LOCK_NAME)), "the lock file stayed")
    print("%d rounds, %d installations in %.1f s: 0 mixed pairs, 0 of %d journal lines wrong"
          % (rounds, 2 * rounds, elapsed, 2 * rounds))


@without_tmux
def case_drive_held(tmux, drive, opts):
    """While another run holds the drive, an installation and a restore wait 10 seconds, then end
    with exit code 1 and why, and nothing on the drive or in the backups has changed."""
    backups = os.path.join(drive, "backups")
    os.mkdir(backups)
    pairs_drive(drive, {"GAMES": (b"@ECHO GAMES\r\n", b"FILES=30\r\n")})
    os.mkdir(os.path.join(backups, "2025-01-31_132502Z"))
    write(os.path.join(backups, "2025-01-31_132502Z", "AUTOEXEC.BAT"), b"@ECHO BACK\r\n")
    env = dict(ENV, VELLMORA_DRIVE=drive, VELLMORA_BACKUP=backups)
    held = hold_drive(drive)
    before = state(drive, backups)

    code, out, err, took = run(opts, ["GAMES"], drive, env)
    expect(code == 1 and err == "vellmora: nothing was installed: %s\n" % HELD,
           "the installation: %d %r" % (code, err))
    expect(10 <= took < 13, "the installation waited %.1f s" % took)
    code, out, err, took = run(opts, ["--restore"], drive, env)
    expect(code == 1 and out == "" and
           err == "vellmora: waiting for another vellmora to finish with this drive\n"
                  "vellmora: nothing was restored: %s\n" % HELD,
           "the restore: %d %r %r" % (code, out, err))
    expect(10 <= took < 13, "the restore waited %.1f s" % took)
    expect(state(drive, backups) == before, "something changed while the drive was held")
    os.close(held)
    os.remove(os.path.join(drive, LOCK_NAME))


def case_drive_held_shown(tmux, drive, opts):
    """In a terminal the wait says so below the banner; the installation goes on as soon as the
    drive is given back."""
    pairs_drive(drive, {"GAMES": (b"@ECHO GAMES\r\n", b"FILES=30\r\n")})
    held = hold_drive(drive)
    tmux.start(wrapped(opts.vellmora, "GAMES"), drive, {"VELLMORA_DRIVE": drive})
    tmux.wait("the message", lambda: row_text(tmux.screen(), 6) ==
              "Waiting for another Vellmora to finish with this drive...")
    os.close(held)
    expect(tmux.wait_wrapped_end(drive) == "0", "exit code after the wait")
    expect(read(os.path.join(drive, "AUTOEXEC.BAT")) == b"@ECHO GAMES\r\n", "AUTOEXEC.BAT")
    expect(read(os.path.join(drive, "CONFIG.SYS")) == b"FILES=30\r\n", "CONFIG.SYS")


@without_tmux
def case_hostile_backups(tmux, drive, opts):
    """A FIFO as the journal, a backup file linked to a secret, a backup folder that is a link,
    --restore .., and a backup file of 3 GB: each refused at once with a message, nothing
    changed (no file of the drive or the backups, and no secret copied)."""
    backups = os.path.join(drive, "backups")
    os.mkdir(backups)
    pairs_drive(drive, {"GAMES": (b"@ECHO GAMES\r\n", b"FILES=30\r\n")})
    secret = drive + "-secret"
    write(secret, b"root:$6$hash:19000:0:99999:7:::\n")
    env = dict(ENV, VELLMORA_DRIVE=drive, VELLMORA_BACKUP=backups)
    named = os.path.join(backups, "2025-01-31_132502Z")
    journal = os.path.join(backups, "journal.txt")

    def fifo_journal():
        os.mkfifo(journal)
        return ["GAMES"], "nothing was installed, as the backup failed: cannot take %s: it is " \
                          "no regular file" % journal

    def fifo_journal_restore():
        os.mkfifo(journal)
        os.mkdir(named)
        write(os.path.join(named, "CONFIG.SYS"), b"FILES=5\r\n")
        return ["--restore"], "nothing was restored, as the backup of the start-up files " \
                              "failed: cannot take %s: it is no regular file" % journal

    def linked_file():
        os.mkdir(named)
        write(os.path.join(named, "AUTOEXEC.BAT"), b"@ECHO BACK\r\n")
        os.symlink(secret, os.path.join(named, "CONFIG.SYS"))
        return ["--restore"], "nothing was restored: cannot take %s/CONFIG.SYS: it is a link" \
                              % named

    def linked_folder():
        os.mkdir(secret + "-folder")
        os.symlink(secret, os.path.join(secret + "-folder", "CONFIG.SYS"))
        os.symlink(secret + "-folder", named)
        return ["--restore", "2025-01-31_132502Z"], "cannot take %s: it is a link" % named

    def dot_dot():
        return ["--restore", ".."], "no backup is named ..; a backup's folder is named after " \
                                    "its time, as 2025-01-31_132502Z"

    def too_large():
        os.mkdir(named)
        with open(os.path.join(named, "CONFIG.SYS"), "wb") as f:
            f.truncate(3 * 10 ** 9)  # sparse
        return ["--restore"], "nothing was restored: cannot take %s/CONFIG.SYS: it holds " \
                              "3000000000 bytes, more than a start-up file can (2147483647)" % named

    for make in (fifo_journal, fifo_journal_restore, linked_file, linked_folder, dot_dot,
                 too_large):
        args, message = make()
        before = state(drive, backups)
        code, out, err, took = run(opts, args, drive, env, timeout=10)
        # Without a terminal, an installation's last screen stands on standard output.
        expect(code == 1 and (out == "" or args[0] != "--restore") and
               err == "vellmora: %s\n" % message,
               "%s: %d %r %r" % (make.__name__, code, out, err))
        expect(took < 1, "%s took %.2f s" % (make.__name__, took))
        expect(state(drive, backups) == before, "%s changed something" % make.__name__)
        expect(read(os.path.join(drive, "CONFIG.SYS")) == b"FILES=10\r\n", make.__name__)
        shutil.rmtree(backups)
        os.mkdir(backups)
        if os.path.lexists(secret + "-folder"):
            shutil.rmtree(secret + "-folder")
        print("%s: refused in %.3f s" % (make.__name__, took))
    os.remove(secret)


@without_tmux
def case_restore_half_way(tmux, drive, opts):
    """A restore whose second file cannot be written (a read-only CONFIG.SYS) leaves the old pair
    and journals nothing; once it can be written, both files go back with their dates and the
    journal gives the digests of what was written."""
    backups = os.path.join(drive, "backups")
    os.mkdir(backups)
    pairs_drive(drive, {})
    named = os.path.join(backups, "2025-01-31_132502Z")
    os.mkdir(named)
    kept = {"AUTOEXEC.BAT": b"@ECHO BACK\r\n", "CONFIG.SYS": b"FILES=40\r\n" * 1000}
    for name, data in kept.items():
        write(os.path.join(named, name), data)
        os.utime(os.path.join(named, name), (784900000, 784900000))
    env = dict(ENV, VELLMORA_DRIVE=drive, VELLMORA_BACKUP=backups)
    config = os.path.join(drive, "CONFIG.SYS")
    os.chmod(config, 0o444)
    code, out, err, _ = run(opts, ["--restore"], drive, env)
    expect(code == 1 and out == "" and
           err == "vellmora: nothing was restored: cannot restore \\CONFIG.SYS (DOS error 5)\n",
           "the failed restore: %d %r %r" % (code, out, err))
    expect(read(os.path.join(drive, "AUTOEXEC.BAT")) == b"@ECHO OLD\r\n", "AUTOEXEC.BAT changed")
    expect(read(config) == b"FILES=10\r\n", "CONFIG.SYS changed")
    expect(sorted(os.listdir(backups)) == ["2025-01-31_132502Z"], "backups: %r"
           % os.listdir(backups))
    expect(sorted(os.listdir(drive)) == ["AUTOEXEC.BAT", "CONFIG.SYS", "backups"],
           "drive: %r" % os.listdir(drive))

    os.chmod(config, 0o644)
    code, out, err, _ = run(opts, ["--restore"], drive, env)
    expect(code == 0 and err == "" and out.count("restored \\") == 2, "the restore: %d %r %r"
           % (code, out, err))
    for name, data in kept.items():
        expect(read(os.path.join(drive, name)) == data, name)
        expect(int(os.stat(os.path.join(drive, name)).st_mtime) == 784900000, name + "'s date")
    lines = journal_lines(backups)
    expect(len(lines) == 1 and lines[0].split("\t")[2:] ==
           ["--restore 2025-01-31_132502Z", "-",
            "AUTOEXEC.BAT " + written_fields(kept["AUTOEXEC.BAT"]),
            "CONFIG.SYS " + written_fields(kept["CONFIG.SYS"])], "journal: %r" % lines)


def case_backup_refused(tmux, drive, opts):
    """A backup that fails in the menu (here the file-size limit stands in for a full disk): the
    installation stops before anything is replaced, the reason on standard error once the
    terminal is back, exit code 1; then the same menu with room installs, backs up and journals."""
    backups = os.path.join(drive, "backups")
    os.mkdir(backups)
    files = {"AUTOEXEC.BAT": b"REM " + b"x" * 4000 + b"\r\n", "CONFIG.SYS": b"FILES=20\r\n",
             "GAMES.BAT": b"@ECHO GAMES\r\n", "GAMES.SYS": b"FILES=30\r\n",
             "VELLMORA.CFG": b"GAMES\r\nGames\r\nWith EMS.\r\n"}
    for name, data in files.items():
        with open(os.path.join(drive, name), "wb") as f:
            f.write(data)
    env = {"VELLMORA_DRIVE": drive, "VELLMORA_BACKUP": backups, "VELLMORA_RESTART": "echo restart"}
    tmux.start("ulimit -f 2; " + wrapped(opts.vellmora, "2> stderr.txt"), drive, env)
    tmux.wait("the menu", lambda: "Configurations" in row_text(tmux.screen(), MENU_TOP))
    tmux.keys("Enter")
    expect(tmux.wait_wrapped_end(drive) == "1", "exit code of a failed backup")
    with open(os.path.join(drive, "stderr.txt")) as f:
        stderr = f.read()
    expect(re.match(r"vellmora: nothing was installed, as the backup failed: cannot write %s/"
                    r"\d{4}-\d\d-\d\d_\d{6}Z/AUTOEXEC.BAT: File too large\n\Z" % re.escape(backups),
                    stderr), "standard error: %r" % stderr)
    for name, data in files.items():
        with open(os.path.join(drive, name), "rb") as f:
            expect(f.read() == data, "%s changed" % name)
    expect(os.listdir(backups) == [], "backups: %r" % os.listdir(backups))
    tmux.stop()

    tmux.start(wrapped(opts.vellmora), drive, env)
    tmux.wait("the menu", lambda: "Configurations" in row_text(tmux.screen(), MENU_TOP))
    tmux.keys("Enter")
    tmux.wait("the restart command's line", lambda: "restart warm" in tmux.text())
    expect(tmux.wait_wrapped_end(drive) == "0", "exit code of the restart command")
    made = [n for n in os.listdir(backups) if n != "journal.txt"]
    expect(len(made) == 1, "backups: %r" % os.listdir(backups))
    with open(os.path.join(backups, made[0], "AUTOEXEC.BAT"), "rb") as f:
        expect(f.read() == files["AUTOEXEC.BAT"], "the backup of AUTOEXEC.BAT")
    with open(os.path.join(backups, "journal.txt")) as f:
        journal = f.read()
    expect(re.match(r"[^\t]+\t%s\tGAMES\twarm\tAUTOEXEC.BAT 13 [0-9a-f]{64}\tCONFIG.SYS 10 "
                    r"[0-9a-f]{64}\n\Z" % made[0], journal), "journal: %r" % journal)


@without_tmux
def case_restore(tmux, drive, opts):
    """vellmora --restore puts the latest backup back and says so on standard output."""
    backups = os.path.join(drive, "backups")
    os.mkdir(backups)
    for name, data in (("AUTOEXEC.BAT", b"@ECHO OLD\r\n"), ("ONE.BAT", b"@ECHO ONE\r\n")):
        with open(os.path.join(drive, name), "wb") as f:
            f.write(data)
    env = dict(ENV, VELLMORA_DRIVE=drive, VELLMORA_BACKUP=backups)
    result = subprocess.run([opts.vellmora, "ONE"], cwd=drive, stdin=subprocess.DEVNULL,
                            capture_output=True, env=env, timeout=10)
    expect(result.returncode == 0 and b"\nvellmora: warm restart\n" in result.stderr,
           "the installation: %r" % (result,))
    result = subprocess.run([opts.vellmora, "--restore"], cwd=drive, stdin=subprocess.DEVNULL,
                            capture_output=True, env=env, timeout=10)
    out = result.stdout.decode()
    expect(result.returncode == 0 and result.stderr == b"" and
           re.match(r"restored \\AUTOEXEC.BAT \(11 bytes, \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\) from "
                    r"%s/\d{4}-\d\d-\d\d_\d{6}Z\n\Z" % re.escape(backups), out),
           "the restore: %r" % (result,))
    with open(os.path.join(drive, "AUTOEXEC.BAT"), "rb") as f:
        expect(f.read() == b"@ECHO OLD\r\n", "AUTOEXEC.BAT after the restore")
    code, stderr = run_refused([opts.vellmora, "--restore"], drive,
                               dict(env, VELLMORA_BACKUP=""))
    expect(code == 1 and stderr == "vellmora: VELLMORA_BACKUP is not set; give the backup's "
           "folder as a path (with a /)\n", "without the setting: %d %r" % (code, stderr))


LIBCRYPTO = "/usr/lib/x86_64-linux-gnu/libcrypto.so.3"


@without_tmux
def case_backup_without_libcrypto(tmux, drive, opts):
    """The journal's digests come from libcrypto, loaded only when a backup is asked for: with the
    library gone (an empty file bound over it in a mount namespace of the test's own), a run with
    VELLMORA_BACKUP is refused at the start with the reason, exit code 1, nothing installed and
    nothing backed up, in direct mode and for a restore; the same run without the setting
    installs, as it never needs a digest."""
    if os.geteuid() != 0 or shutil.which("unshare") is None or not os.path.exists(LIBCRYPTO):
        raise Skipped("needs root, unshare and %s to take the library away" % LIBCRYPTO)
    backups = os.path.join(drive, "backups")
    os.mkdir(backups)
    write(os.path.join(drive, "AUTOEXEC.BAT"), b"@ECHO OLD\r\n")
    write(os.path.join(drive, "GAMES.BAT"), b"@ECHO GAMES\r\n")
    before = state(drive, backups)
    without = ["unshare", "--mount", "sh", "-c",
               'mount --bind /dev/null "$0" && exec "$@"', LIBCRYPTO, opts.vellmora]
    for args in (["GAMES"], ["--restore"]):
        result = subprocess.run(without + args, cwd=drive, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True,
                                env=dict(ENV, VELLMORA_DRIVE=drive, VELLMORA_BACKUP=backups))
        expect(result.returncode == 1 and re.match(
            r"vellmora: VELLMORA_BACKUP keeps a journal of the files' digests, and the digests "
            r"\(SHA-256\) come from the host's crypto library, which cannot be loaded \(install "
            r"libssl3\): .*libcrypto\.so\.3: file too short\n\Z", result.stderr),
            "%s: %d %r" % (args, result.returncode, result.stderr))
        expect(state(drive, backups) == before, "%s changed the drive or the backups" % args)
    result = subprocess.run(without + ["GAMES"], cwd=drive, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, env=dict(ENV, VELLMORA_DRIVE=drive))
    expect(result.returncode == 0, "without the setting: %d %r" % (result.returncode, result.stderr))
    expect(read(os.path.join(drive, "AUTOEXEC.BAT")) == b"@ECHO GAMES\r\n", "not installed")

"""The installed program restarting into DOSBox (headless), and the restart command refusing what
it cannot start DOSBox with."""

import os
import shutil
import time

from harness import *
from flows import *


# Each configuration's batch file leaves its mark for the test and ends DOSBox with EXIT. DOSBox
# reads a batch file past a 1Ah and drops the 1Ah from its line: had the installer copied CUT.BAT
# whole, its last line would read "EXIT> C:\MARKER.TXT" and empty the marker on its way out.
PLAIN_BAT = (b"@ECHO OFF\r\nECHO Booted from PLAIN.BAT> C:\\MARKER.TXT\r\n"
             b"ECHO Gr\x81\xe1e aus DOS>> C:\\MARKER.TXT\r\nEXIT\r\n")
CUT_BAT = b"@ECHO OFF\r\nECHO Booted from CUT.BAT> C:\\MARKER.TXT\r\nEXIT"
CUT_TAIL = b"\x1a> C:\\MARKER.TXT\r\n"
BOOT_CATALOG = (b"CUT\r\nCut at the 1Ah\r\nThe batch file goes on after its end.\r\n"
                b"PLAIN\r\nPlain\r\nTwo lines for the marker.\r\n")


def dosbox_drive(folder):
    """A DOS drive in a folder whose name holds blanks, quotes and the characters that shells and
    DOS command lines read; its configurations in \\BOOT."""
    drive = os.path.join(folder, 'C drive "$HOME" `x` ;%PATH%>a&b')
    boot = os.path.join(drive, "BOOT")
    os.makedirs(boot)
    for name, data in (("PLAIN.BAT", PLAIN_BAT), ("PLAIN.SYS", b"FILES=30\r\n"),
                       ("CUT.BAT", CUT_BAT + CUT_TAIL), ("VELLMORA.CFG", BOOT_CATALOG)):
        with open(os.path.join(boot, name), "wb") as f:
            f.write(data)
    return drive, boot


def boot_in_dosbox(tmux, drive, boot, started, expected_bat, expected_marker):
    """Waits for the restart's DOSBox to end and checks what DOS wrote; returns the time from
    `started` (time.time()) to the marker's last write."""
    exit_code = os.path.join(boot, "exit.code")
    tmux.wait("DOSBox to end", lambda: os.path.exists(exit_code), timeout=60)
    expect(tmux.wait_wrapped_end(boot) == "0", "exit code of the restart into DOSBox")
    marker = os.path.join(drive, "MARKER.TXT")
    expect(os.path.exists(marker), "DOS wrote no marker; the screen:\n%s" % tmux.text())
    with open(marker, "rb") as f:
        written = f.read()
    expect(written == expected_marker, "the marker DOS wrote: %r" % written)
    with open(os.path.join(drive, "AUTOEXEC.BAT"), "rb") as f:
        expect(f.read() == expected_bat, "AUTOEXEC.BAT as installed")
    return os.stat(marker).st_mtime - started


def case_dosbox_boot(tmux, folder, opts):
    """The installed program restarts into DOSBox (headless: SDL's dummy drivers) with the
    one-line setting VELLMORA_RESTART=vellmora-dosbox: DOS runs the AUTOEXEC.BAT that the
    installer wrote, CR LF lines as they stand and cut at the first 1Ah, after direct mode and
    after Enter in the menu; with DOSBox's configuration from its usual place, or the one that
    VELLMORA_DOSBOX_CONF names, whose [autoexec] section stays out."""
    if shutil.which("dosbox") is None:
        raise Skipped("DOSBox is not installed (scripts/setup installs it)")
    bin_dir = install(opts, folder)
    drive, boot = dosbox_drive(folder)
    home = os.path.join(folder, "home")
    os.mkdir(home)
    env = {"VELLMORA_DRIVE": drive, "VELLMORA_RESTART": "vellmora-dosbox",
           "PATH": bin_dir + os.pathsep + os.environ["PATH"], "HOME": home,
           "SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"}

    started = time.time()
    tmux.start(wrapped("vellmora", "PLAIN"), boot, env)
    seconds = boot_in_dosbox(tmux, drive, boot, started, PLAIN_BAT,
                             b"Booted from PLAIN.BAT\r\nGr\x81\xe1e aus DOS\r\n")
    usual = os.path.join(home, ".dosbox")
    expect(("config file " + usual) in joined_text(tmux),
           "DOSBox did not read its configuration from %s:\n%s" % (usual, joined_text(tmux)))
    print("direct mode: from the start to the marker %.2f s" % seconds)
    tmux.stop()

    conf = os.path.join(folder, "my dosbox.conf")
    with open(conf, "w") as f:
        f.write("[autoexec]\nEXIT\n")  # would end DOSBox before the drive's AUTOEXEC.BAT
    os.remove(os.path.join(drive, "MARKER.TXT"))
    tmux.start(wrapped("vellmora"), boot, dict(env, VELLMORA_DOSBOX_CONF=conf))
    tmux.wait("the menu", lambda: "Cut at the 1Ah" in tmux.text())
    started = time.time()
    tmux.keys("Enter")
    seconds = boot_in_dosbox(tmux, drive, boot, started, CUT_BAT, b"Booted from CUT.BAT\r\n")
    expect(("config file " + conf) in joined_text(tmux),
           "DOSBox did not read %s:\n%s" % (conf, joined_text(tmux)))
    print("menu: from Enter to the marker %.2f s" % seconds)


@without_tmux
def case_dosbox_refusals(tmux, folder, opts):
    """The installed restart command refuses what it cannot start DOSBox with: one line on
    standard error, a non-zero status, and DOSBox not started."""
    bin_dir = install(opts, folder)
    restart = os.path.join(bin_dir, "vellmora-dosbox")
    stand_in = stand_in_dosbox(folder)
    without_dosbox = os.path.join(folder, "empty")
    os.mkdir(without_dosbox)
    cases = [
        ([], {}, 2, DOSBOX_USAGE),
        (["reboot"], {}, 2, DOSBOX_USAGE),
        (["warm", "cold"], {}, 2, DOSBOX_USAGE),
        (["warm"], {"VELLMORA_DRIVE": ""}, 2,
         "VELLMORA_DRIVE is not set: it names the folder that DOSBox mounts as C:"),
        (["cold"], {"VELLMORA_DRIVE": "no such folder"}, 2,
         "VELLMORA_DRIVE names no folder that can be opened: no such folder"),
        (["warm"], {"VELLMORA_DOSBOX_CONF": "missing.conf"}, 2,
         "VELLMORA_DOSBOX_CONF names no file: missing.conf"),
        (["warm"], {"PATH": without_dosbox}, 127,
         "DOSBox is not installed (on Debian: apt install dosbox)"),
    ]
    for args, settings, status, message in cases:
        env = dict(ENV, **{"VELLMORA_DRIVE": folder, "PATH": stand_in, **settings})
        expect_dosbox_outcome(restart, args, settings, folder, env, stand_in, status, message)

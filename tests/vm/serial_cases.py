"""The menu and the editor driven by keys over the guest's serial line, which tmux on the host
shows as a terminal of 80 x 25: Enter in the menu installs the first entry; then F1 opens its
files, a line typed into the .BAT file is saved with F2, and Esc twice leaves; then Down and
Enter install the catalogue's second entry, whose name has a national letter (its pair copied onto
the card by the user). The card is judged on the host afterwards, as a person would find it in
the PC."""

import datetime

import card
import mount_cases

TYPED = "REM typed on the serial line"


def plan(boot, path):
    card.make(path, mount_cases.card_files())
    boot.disk("serial", path)
    mount_cases.national_pair(boot)
    boot.plan += ["mount_card serial vfat " + mount_cases.DESKTOP,
                  "cp -p /srv/* /media/serial/BOOT/",
                  "on_terminal serial",
                  "on_terminal serial",
                  "on_terminal serial",
                  "unmount_card serial"]


def visible(tmux):
    """The pane's rows as text, as they stand now."""
    return tmux.cmd("capture-pane", "-p", "-t", tmux.target).split("\n")


def wait_row(tmux, row, text, what, timeout=30):
    tmux.wait(what, lambda: visible(tmux)[row - 1].rstrip().startswith(text), timeout)


# The guest's lines around a run are read from the console's log, not the pane: the program's own
# screen, entered at once, hides them from the pane before a loaded host may have looked.
def wait_said(tmux, console, line, timeout):
    tmux.wait(repr(line), lambda: line in console(), timeout)


def wait_menu(tmux, console, run):
    wait_said(tmux, console, "vm: start serial.%d" % run, 60)
    tmux.wait("the menu", lambda: any("Games" in row for row in visible(tmux)), 30)


def drive(tmux, console):
    wait_menu(tmux, console, 1)
    tmux.keys("Enter")
    wait_said(tmux, console, "vm: ended serial.1", 30)
    tmux.expect_restored()  # the terminal's modes as the program found them, over the line too

    wait_menu(tmux, console, 2)
    tmux.keys("F1")
    wait_row(tmux, 2, "@ECHO OFF", "the editor with GAMES.BAT in its upper window")
    tmux.keys("-l", TYPED)
    tmux.keys("Enter")
    wait_row(tmux, 3, "@ECHO OFF", "the typed line above the old first line")
    tmux.keys("F2")
    # A text saved leaves without a question; one not saved would ask first, and the menu would
    # not come back.
    tmux.keys("Escape")
    tmux.wait("the menu again", lambda: any("Games" in row for row in visible(tmux)), 30)
    tmux.keys("Escape")
    wait_said(tmux, console, "vm: ended serial.2", 30)
    tmux.expect_restored()

    wait_menu(tmux, console, 3)
    tmux.keys("Down")
    tmux.wait("Spiele's description", lambda: visible(tmux)[24].startswith("A national name"), 30)
    tmux.keys("Enter")
    wait_said(tmux, console, "vm: ended serial.3", 30)


def check(checks, results, path):
    for run, status, says in ((1, b"0", "\\AUTOEXEC.BAT is now a copy of GAMES.BAT"),
                              (2, b"1", ""),
                              (3, b"0", "\\AUTOEXEC.BAT is now a copy of SPIEL\xc3\xa4.BAT")):
        got = results.get("serial.%d.status" % run, b"").strip()
        err = results.get("serial.%d.err" % run, b"").decode("latin-1")
        checks.expect(got == status and says in err, "serial: run %d ended with %r:\n%s"
                      % (run, got, err))
    checks.expect(card.read(path, "AUTOEXEC.BAT") == mount_cases.NATIONAL_BAT
                  and card.read(path, "CONFIG.SYS") == mount_cases.NATIONAL_SYS,
                  "serial: Down and Enter in the menu did not install SPIEL\u00e4's pair")
    # The editor loads a text up to its first 1Ah and saves it with one 1Ah after it.
    text = mount_cases.GAMES_BAT.split(b"\x1a")[0]
    checks.expect(card.read(path, "BOOT/GAMES.BAT") == TYPED.encode() + b"\r\n" + text + b"\x1a",
                  "serial: GAMES.BAT after F2: %r" % card.read(path, "BOOT/GAMES.BAT"))
    checks.expect(card.read(path, "BOOT/GAMES.SYS") == mount_cases.GAMES_SYS + b"\x1a",
                  "serial: GAMES.SYS after F2: %r" % card.read(path, "BOOT/GAMES.SYS"))
    boot = card.entries(path, b"BOOT")
    checks.expect(sorted(boot) == [b"GAMES.BAT", b"GAMES.SYS", b"SPIEL\x8e.BAT", b"SPIEL\x8e.SYS",
                                   b"VELLMORA.CFG"],
                  "serial: BOOT holds %r after the save" % sorted(boot))
    today = datetime.datetime.now(datetime.timezone.utc).date()
    for name in (b"GAMES.BAT", b"GAMES.SYS"):
        entry = boot.get(name)
        if not checks.expect(entry is not None, "serial: no %s" % name):
            continue
        checks.expect(entry.long_name is None, "serial: the saved %s has a long name entry %r"
                      % (name, entry.long_name))
        checks.expect(abs(entry.modified().date() - today) <= datetime.timedelta(days=1),
                      "serial: the saved %s is dated %s" % (name, entry.modified()))
    faults = card.fsck(path)
    checks.expect(not faults, "serial: fsck.fat -n finds faults:\n" + faults)

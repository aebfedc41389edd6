"""The menu and the editor on a copy of the demo drive: moving, choosing and installing, monochrome,
Esc, editing a pair and saving it, and the bytes each frame takes."""

import os
import re

from harness import *
from flows import *


def case_menu(tmux, drive, opts):
    """The menu on a copy of the demo drive: Down and letters move the highlight and its
    description, a click highlights and Enter installs; the restart command receives "warm" and
    the chosen pair is the drive's start-up files. Also the bytes a frame takes. (A second click
    choosing is a golden case.)"""
    boot = copy_demo(drive)
    restart = "printf 'restart %s\\n'"
    # The program starts once the output is piped, with nothing echoed before it.
    tmux.start("stty -echo; read go; stty echo; " + wrapped(opts.vellmora), boot,
               {"VELLMORA_DRIVE": drive, "VELLMORA_RESTART": restart})
    output = Output(tmux, drive)
    tmux.keys("Enter")
    wait_description(tmux, CLEAN)
    screen = tmux.screen()
    expect("Configurations" in row_text(screen, MENU_TOP), "row 8: %r" % row_text(screen, MENU_TOP))
    expect(row_text(screen, MENU_TOP + 1).strip().startswith("\u2502 Clean boot"),
           "row 9: %r" % row_text(screen, MENU_TOP + 1))
    first = output.settled()

    tmux.keys("Down")
    wait_description(tmux, GAMES)
    down = output.settled()
    tmux.keys("n")
    wait_description(tmux, "NE2000 packet driver on 0x60, IRQ 10, port 300; mTCP for FTP and telnet.")
    tmux.keys("N")
    wait_description(tmux, "LSL, NE2000 ODI, IPXODI and VLM; logs in to the office server FS1.")
    output.settled()
    tmux.keys("NPage")
    wait_description(tmux, "X00 FOSSIL on COM2 at 38400, FrontDoor mailer, no mouse, no sound.")
    page = output.settled()
    tmux.keys("Home")
    wait_description(tmux, CLEAN)
    print("bytes written: first screen %d, Down %d, PgDn %d" % (first, down, page))
    expect(first < 2500, "the first screen took %d bytes" % first)
    expect(down < 200, "a Down took %d bytes" % down)

    # The third entry, Games, XMS only: a click highlights it, Enter installs it.
    row = MENU_TOP + 3
    tmux.raw(b"\x1b[<0;30;%dM\x1b[<0;30;%dm" % (row, row))
    wait_description(tmux, "For DOS/4GW titles that refuse EMM386: HIMEM, sound, mouse, CD-ROM.")
    tmux.keys("Enter")
    tmux.wait("the restart command's line", lambda: "restart warm" in tmux.text())
    expect(tmux.wait_wrapped_end(boot) == "0", "exit code of the restart command")
    for root, source in (("AUTOEXEC.BAT", "GAMESXMS.BAT"), ("CONFIG.SYS", "GAMESXMS.SYS")):
        with open(os.path.join(drive, root), "rb") as f, open(os.path.join(boot, source), "rb") as g:
            expect(f.read() == g.read().split(b"\x1a")[0], "%s is not %s" % (root, source))


def case_menu_mono(tmux, drive, opts):
    """NO_COLOR: the menu in the monochrome set, with no colour written at all: the header bold,
    the highlight in reverse video, and a Down moves the reverse video with it."""
    boot = copy_demo(drive)
    tmux.start(wrapped(opts.vellmora), boot, {"VELLMORA_DRIVE": drive, "NO_COLOR": "1"})
    tmux.wait("the menu", lambda: "Configurations" in row_text(tmux.screen(), MENU_TOP))

    def raw_rows():
        return tmux.cmd("capture-pane", "-p", "-e", "-t", tmux.target).split("\n")

    colours = re.compile(r"\x1b\[(?:[0-9;]*;)?(?:3[0-7]|4[0-7]|9[0-7]|10[0-7])[;m]")
    rows = raw_rows()
    expect(not any(colours.search(r) for r in rows), "a colour on the monochrome screen: %r"
           % [r for r in rows if colours.search(r)][:1])
    expect("\x1b[1m Configurations " in rows[MENU_TOP - 1], "row 8: %r" % rows[MENU_TOP - 1])
    expect("\x1b[7m Clean boot " in rows[MENU_TOP], "row 9: %r" % rows[MENU_TOP])
    tmux.keys("Down")
    tmux.wait("the reverse video on row 10",
              lambda: "\x1b[7m Games with EMS" in raw_rows()[MENU_TOP + 1])
    expect("\x1b[7m" not in raw_rows()[MENU_TOP], "row 9 still reversed: %r" % raw_rows()[MENU_TOP])
    tmux.keys("Escape")
    expect(tmux.wait_wrapped_end(boot) == "1", "exit code after Esc")


def case_menu_esc(tmux, drive, opts):
    """Esc leaves the menu: the farewell and the termination line stay on the terminal after the
    end, exit code 1, the terminal's modes and settings as they were, no start-up file touched."""
    boot = copy_demo(drive)
    with open(os.path.join(drive, "AUTOEXEC.BAT"), "rb") as f:
        autoexec = f.read()
    tmux.start(wrapped(opts.vellmora), boot, {"VELLMORA_DRIVE": drive})
    tmux.wait("the menu", lambda: "Configurations" in row_text(tmux.screen(), MENU_TOP))
    tmux.keys("Down", "Escape")
    wait_file(tmux, os.path.join(boot, "tty.after"))
    text = tmux.text().split("\n")
    expect(text[6] == "Thank you for using Vellmora v1.1 by Drevask Enterprises.",
           "row 7 after the end: %r" % text[6])
    expect(text[7] == "Vellmora v1.1 terminated by <Esc>.", "row 8 after the end: %r" % text[7])
    expect(tmux.wait_wrapped_end(boot) == "1", "exit code after Esc")
    with open(os.path.join(drive, "AUTOEXEC.BAT"), "rb") as f:
        expect(f.read() == autoexec, "AUTOEXEC.BAT changed")


def case_editor(tmux, drive, opts):
    """F1 on Games with EMS: the .BAT in the upper window, the .SYS in the lower one, each edited,
    F2 saves both, Esc leaves to the menu as it was, Enter installs the pair: \\AUTOEXEC.BAT and
    \\CONFIG.SYS are the edited texts, the pair ends in its 1Ah, the terminal is put back. Also
    the bytes the editor writes for its first screen, a typed character, a PgDn and leaving."""
    boot, output = start_menu(tmux, drive, opts)
    with open(os.path.join(boot, "GAMES.BAT"), "rb") as f:
        bat = f.read().split(b"\x1a")[0]
    with open(os.path.join(boot, "GAMES.SYS"), "rb") as f:
        sys_ = f.read().split(b"\x1a")[0]
    tmux.keys("Down")
    wait_description(tmux, GAMES)
    menu = tmux.screen()
    output.settled()

    tmux.keys("F1")
    wait_row(tmux, 14, "DEVICE=C:\\DOS\\HIMEM.SYS /TESTMEM:OFF")
    wait_row(tmux, 2, "@ECHO OFF")
    screen = tmux.screen()
    expect(status_line(tmux).startswith(" Line: 1      Column: 1      0%  Insert: On"),
           "row 1: %r" % status_line(tmux))
    colours = [cell(screen, col, row).attr() for col, row in ((2, 1), (1, 2), (1, 14))]
    expect(colours == [0x2F, 0x1B, 0x4F], "the editor's colours: %r" % colours)
    first = output.settled()

    tmux.keys("R")
    wait_row(tmux, 2, "R@ECHO OFF")
    typed = output.settled()
    tmux.cmd("send-keys", "-t", tmux.target, "-l", "EM edited by e2e")
    tmux.keys("Enter")
    wait_row(tmux, 3, "@ECHO OFF")
    tmux.keys("NPage")
    tmux.wait("the last line at the top", lambda: status_line(tmux).startswith(" Line: 12 "))
    page = output.settled()
    tmux.keys("C-PPage")
    tmux.wait("the first line", lambda: status_line(tmux).startswith(" Line: 1 "))

    tmux.keys("F6")
    tmux.wait("the lower window", lambda: tmux.info("#{cursor_y}") == "13")
    tmux.cmd("send-keys", "-t", tmux.target, "-l", "FCBS=4")
    tmux.keys("Enter")
    wait_row(tmux, 15, "DEVICE=C:\\DOS\\HIMEM.SYS /TESTMEM:OFF")
    expect(status_line(tmux).endswith("SAVE"), "row 1 after the edits: %r" % status_line(tmux))
    tmux.keys("F2")
    tmux.wait("the texts saved", lambda: status_line(tmux).endswith("Off"))
    output.settled()

    tmux.keys("Escape")
    wait_description(tmux, GAMES)
    tmux.wait("the menu as before F1", lambda: [row_text(tmux.screen(), r) for r in range(1, ROWS + 1)]
              == [row_text(menu, r) for r in range(1, ROWS + 1)])
    leave = output.settled()
    print("bytes written: F1 %d, a typed character %d, PgDn %d, leaving %d"
          % (first, typed, page, leave))
    expect(typed < 100, "a typed character took %d bytes" % typed)
    expect(page < 1000, "a PgDn took %d bytes" % page)

    tmux.keys("Enter")
    tmux.wait("the restart command's line", lambda: "restart warm" in tmux.text())
    expect(tmux.wait_wrapped_end(boot) == "0", "exit code of the restart command")
    edited_bat = b"REM edited by e2e\r\n" + bat
    edited_sys = b"FCBS=4\r\n" + sys_
    for name, data in (("AUTOEXEC.BAT", edited_bat), ("CONFIG.SYS", edited_sys),
                       ("BOOT/GAMES.BAT", edited_bat + b"\x1a"),
                       ("BOOT/GAMES.SYS", edited_sys + b"\x1a")):
        with open(os.path.join(drive, name), "rb") as f:
            got = f.read()
        expect(got == data, "%s holds %r, not %r" % (name, got, data))


def case_editor_page(tmux, drive, opts):
    """The bytes of a PgDn in the upper window on a text longer than the window: 200 lines, the
    demo's start-up files one after another, again and again."""
    boot = copy_demo(drive)
    corpus = []
    for name in sorted(os.listdir(boot)):
        if name.endswith((".BAT", ".SYS")):
            with open(os.path.join(boot, name), "rb") as f:
                corpus += [line for line in f.read().split(b"\x1a")[0].split(b"\r\n") if line]
    lines = [corpus[i % len(corpus)] for i in range(200)]
    with open(os.path.join(boot, "CLEAN.BAT"), "wb") as f:
        f.write(b"\r\n".join(lines) + b"\r\n")
    tmux.start("stty -echo; read go; stty echo; " + wrapped(opts.vellmora), boot,
               {"VELLMORA_DRIVE": drive})
    output = Output(tmux, drive)
    tmux.keys("Enter")
    tmux.wait("the menu", lambda: "Configurations" in row_text(tmux.screen(), MENU_TOP))
    tmux.keys("F1")
    wait_row(tmux, 2, lines[0].decode())
    output.settled()
    pages = []
    for n in (1, 2):
        tmux.keys("NPage")
        wait_row(tmux, 2, lines[11 * n].decode())
        pages.append(output.settled())
    tmux.keys("Escape")
    tmux.wait("the menu", lambda: "Configurations" in row_text(tmux.screen(), MENU_TOP))
    print("bytes written for a PgDn on a long text: %d, %d" % tuple(pages))
    expect(max(pages) < 1000, "a PgDn took %d bytes" % max(pages))
    tmux.keys("Escape")
    expect(tmux.wait_wrapped_end(boot) == "1", "exit code after Esc")

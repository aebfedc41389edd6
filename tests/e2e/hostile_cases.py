"""The terminal as the program found it: hostile bytes in the catalogue and the start-up files reach
the screen only as glyphs, and a signal while the menu or the editor waits leaves the terminal and
the files as they were."""

import os
import shlex
import signal

from harness import *
from flows import *


# What a program could change in the terminal and must give back: the title, the screen, the
# cursor, the keypad, the origin and wrap modes, every mouse mode.
TERMINAL_STATE = ("#{pane_title}|alternate #{alternate_on}|cursor #{cursor_flag}|insert #{insert_flag}"
                  "|keypad #{keypad_flag} #{keypad_cursor_flag}|origin #{origin_flag}"
                  "|wrap #{wrap_flag}|mouse #{mouse_any_flag} #{mouse_all_flag} #{mouse_button_flag}"
                  " #{mouse_standard_flag} #{mouse_sgr_flag} #{mouse_utf8_flag}")

# Bytes that would act on a terminal: an OSC title change ended by BEL and by ST, mode switches
# (the terminal's own screen, a hidden cursor, mouse reports, keypad), colours and blink, a reset,
# the line-drawing character set, SO and SI, and the C1 controls CSI, OSC, ST, DCS, IND, NEL, RI,
# SS2 as single bytes.
HOSTILE = [
    (b"OSC", b"\x1b]0;PWNED\x07\x1b]2;PWNED\x1b\\", b"\x1b]2;PWNED\x07title\x07\x07\x07"),
    (b"MODES", b"\x1b[?1049l\x1b[?25l\x1b[?1000h\x1b=",
     b"\x1b[31;5m\x1bc\x1b(0qqqq\x1b[?1h\x1b[2J\x1b[H\x1b[?6h"),
    (b"C1", b"\x9b31m\x9d2;PWNED\x9c\x90q\x9c", b"\x84\x85\x8d\x8e\x0e\x0f\x9b?1049l"),
]
# The CP437 glyphs of the control bytes above; the rest of CP437 is Python's codec.
CONTROL_GLYPHS = {0x07: "\u2022", 0x0E: "\u266b", 0x0F: "\u263c", 0x1B: "\u2190"}


def cp437(data):
    return "".join(CONTROL_GLYPHS[b] if b < 0x20 else bytes([b]).decode("cp437") for b in data)


def hostile_drive(drive):
    """The demo drive with a catalogue of hostile titles and descriptions in front of the demo's
    own entries, and configuration files full of control bytes."""
    boot = copy_demo(drive)
    with open(os.path.join(boot, "VELLMORA.CFG"), "rb") as f:
        demo = f.read()
    with open(os.path.join(boot, "VELLMORA.CFG"), "wb") as f:
        f.write(b"".join(b"%s\r\n%s\r\n%s\r\n" % entry for entry in HOSTILE) + demo)
    controls = bytes(b for b in range(1, 0x20) if b not in (0x0A, 0x0D, 0x1A))
    for base, _, _ in HOSTILE:
        for ext in (b".BAT", b".SYS"):
            with open(os.path.join(boot, (base + ext).decode()), "wb") as f:
                f.write(b"ECHO " + controls + b"\r\n\x1b]2;PWNED\x07\x9b?1049l\x1b[5m\x9d0;X\x9c\r\n")
    return boot


def expect_nothing_acts(output_path):
    """None of the hostile bytes reached the terminal: no BEL, OSC, DCS, reset, character set
    switch, SO or SI, and no C1 control as a character."""
    with open(output_path, "rb") as f:
        data = f.read()
    for what, pattern in (("BEL", b"\x07"), ("OSC", b"\x1b]"), ("DCS", b"\x1bP"), ("a reset", b"\x1bc"),
                          ("a character set", b"\x1b("), ("SO", b"\x0e"), ("SI", b"\x0f"),
                          ("keypad mode", b"\x1b="), ("cursor keys mode", b"\x1b[?1h"),
                          ("origin mode", b"\x1b[?6h")):
        expect(pattern not in data, "%s reached the terminal" % what)
    c1 = [hex(ord(c)) for c in data.decode("utf-8", "replace") if 0x80 <= ord(c) <= 0x9f]
    expect(not c1, "C1 controls reached the terminal: %s" % c1[:8])


def run_watched(tmux, folder, command, env):
    """Starts command in folder once the terminal's output is recorded and its state noted: the
    state, the output, and the folder's files before the run."""
    tmux.start("stty -echo; read go; stty echo; stty -g > tty.before; %s; echo $? > exit.code; "
               "stty -g > tty.after; printf 'after the run\\n'; read done" % command, folder, env)
    tmux.cmd("select-pane", "-t", tmux.target, "-T", "e2e title")
    before = tmux.info(TERMINAL_STATE)
    output = Output(tmux, folder)
    tmux.keys("Enter")
    return before, output


def expect_given_back(tmux, folder, before):
    """After the run: the terminal's state as before, its settings too, and text written after the
    run shown as written, in the terminal's own colours. The exit code."""
    wait_file(tmux, os.path.join(folder, "tty.after"))
    tmux.wait("the text after the run", lambda: "after the run" in tmux.text())
    after = tmux.info(TERMINAL_STATE)
    expect(after == before, "the terminal's state: %r, before the run %r" % (after, before))
    expect_tty_settings_back(folder)
    screen = tmux.screen()
    line = next(r for r in range(1, len(screen) + 1) if row_text(screen, r) == "after the run")
    for c in screen[line - 1][:13]:
        expect(c.fg is None and c.bg is None and not c.blink,
               "the text after the run is in colour %r on %r" % (c.fg, c.bg))
    with open(os.path.join(folder, "exit.code")) as f:
        code = f.read().strip()
    tmux.keys("Enter")
    tmux.wait_dead()
    return code


def editor_shows(data):
    """A line as the editor shows it: a byte below 20h as that byte plus 40h (in the control
    characters' colour), every other byte as its CP437 glyph."""
    return "".join(chr(b + 0x40) if b < 0x20 else bytes([b]).decode("cp437") for b in data)


def case_bad_bytes(tmux, drive, opts):
    """A catalogue whose titles and descriptions hold escape sequences, BEL, SO, SI and C1 bytes,
    and configuration files full of control bytes: the menu shows every byte as its CP437 glyph,
    the editor shows control bytes as letters in their own colour, nothing of them reaches the
    terminal, and after the run the title, the modes and the colours are as they were."""
    boot = hostile_drive(drive)
    before, output = run_watched(tmux, boot, shlex.quote(opts.vellmora), {"VELLMORA_DRIVE": drive})
    # The program's own modes (its screen, the mouse, the cursor) are on while it runs.
    untouched = "#{pane_title}|keypad #{keypad_flag} #{keypad_cursor_flag}|origin #{origin_flag}"
    for i, (_, title, desc) in enumerate(HOSTILE):
        if i > 0:
            tmux.keys("Down")
        wait_description(tmux, cp437(desc).rstrip())
        row = row_text(tmux.screen(), MENU_TOP + 1 + i)
        expect(cp437(title) in row, "row %d: %r" % (MENU_TOP + 1 + i, row))
        expect(tmux.info(untouched) == "e2e title|keypad 0 0|origin 0",
               "while the menu shows entry %d: %r" % (i + 1, tmux.info(untouched)))
    with open(os.path.join(boot, "C1.BAT"), "rb") as f:
        lines = f.read().split(b"\r\n")
    tmux.keys("F1")
    for row in (2, 14):  # the .BAT's first line, and the .SYS's
        wait_row(tmux, row, editor_shows(lines[0]))
        wait_row(tmux, row + 1, editor_shows(lines[1]))
        expect(cell(tmux.screen(), 6, row).attr() == 0x1C,
               "a control byte in row %d is in %r" % (row, cell(tmux.screen(), 6, row).attr()))
    expect(tmux.info(untouched) == "e2e title|keypad 0 0|origin 0",
           "while the editor shows the files: %r" % tmux.info(untouched))
    tmux.keys("Escape")
    wait_description(tmux, cp437(HOSTILE[2][2]).rstrip())
    tmux.keys("Escape")
    expect(expect_given_back(tmux, boot, before) == "1", "exit code after Esc")
    expect_nothing_acts(output.path)


# Sent while the menu or the editor waits: those that end the program (a crash among them, and
# SIGUSR1, which nothing else handles), then Ctrl-Break and one without an action.
SIGNALS_WHILE_WAITING = (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGSEGV,
                         signal.SIGABRT, signal.SIGUSR1, signal.SIGINT, signal.SIGURG)
SIGNALS_THAT_DO_NOT_END = (signal.SIGINT, signal.SIGURG)


def expect_signal_outcome(tmux, boot, before, number, files):
    """After a signal: the exit code it stands for (1 when it did not end the program, which Esc
    then ended), each of files (path: bytes) as it was, and no temporary file left in boot."""
    code = expect_given_back(tmux, boot, before)
    expected = "1" if number in SIGNALS_THAT_DO_NOT_END else str(128 + number)
    expect(code == expected, "status %s after signal %d" % (code, number))
    tmux.stop()
    for path, data in files.items():
        with open(path, "rb") as f:
            expect(f.read() == data, "%s changed after signal %d" % (path, number))
    left = sorted(n for n in os.listdir(boot) if n.upper().endswith(".TMP"))
    expect(not left, "temporary files after signal %d: %r" % (number, left))


def contents(paths):
    """Each file's bytes by its path."""
    found = {}
    for path in paths:
        with open(path, "rb") as f:
            found[path] = f.read()
    return found


def signal_each_on_games(tmux, boot, drive, opts, files, on_games, after_signal):
    """For each signal of SIGNALS_WHILE_WAITING a run of the program on the demo drive: once Games
    with EMS is highlighted on_games() runs and the signal is sent; where it does not end the
    program after_signal(number) ends it. Then the outcome, files untouched."""
    for number in SIGNALS_WHILE_WAITING:
        before, _ = run_watched(tmux, boot, "ulimit -c 0; " + shlex.quote(opts.vellmora),
                                {"VELLMORA_DRIVE": drive})
        wait_description(tmux, CLEAN)
        tmux.keys("Down")
        wait_description(tmux, GAMES)
        on_games()
        os.kill(tmux.children()[0], number)
        if number in SIGNALS_THAT_DO_NOT_END:
            after_signal(number)
        expect_signal_outcome(tmux, boot, before, number, files)


def case_menu_signals(tmux, drive, opts):
    """A signal while the menu waits: those that end the program put the terminal back and end it
    as the signal does (SIGTERM, SIGHUP, SIGQUIT, a crash: SIGSEGV, SIGABRT, and SIGUSR1, which
    nothing else handles); SIGINT is Ctrl-Break, which the menu ignores, and SIGURG has no action
    at all: the menu goes on and Esc ends it. No file on the drive changes."""
    boot = copy_demo(drive)
    files = contents(os.path.join(root, name) for root, _, names in os.walk(drive) for name in names)

    def menu_goes_on(number):
        tmux.keys("Down")
        wait_description(tmux, "For DOS/4GW titles that refuse EMM386: HIMEM, sound, mouse, CD-ROM.")
        tmux.keys("Escape")
    signal_each_on_games(tmux, boot, drive, opts, files, lambda: None, menu_goes_on)


def case_editor_signals(tmux, drive, opts):
    """A signal while the editor edits a changed text: those that end the program put the terminal
    back and end it as the signal does, and neither file of the configuration changes, nor is a
    temporary file left; SIGINT is Ctrl-Break, which the editor takes as Esc, asking before the
    changed text is left, and SIGURG has no action at all: Esc asks then."""
    boot = copy_demo(drive)
    files = contents(os.path.join(boot, name) for name in ("GAMES.BAT", "GAMES.SYS"))
    first = files[os.path.join(boot, "GAMES.BAT")].split(b"\r\n")[0].decode()

    def change_the_bat():
        tmux.keys("F1")
        wait_row(tmux, 2, first)
        tmux.keys("R")
        wait_row(tmux, 2, "R" + first)

    def editor_asks(number):
        if number == signal.SIGURG:
            tmux.keys("Escape")
        wait_row(tmux, 1, "File modified. Quit anyway?")
        tmux.keys("y")
        wait_description(tmux, GAMES)
        tmux.keys("Escape")
    signal_each_on_games(tmux, boot, drive, opts, files, change_the_bat, editor_asks)

"""The terminal: one-line scrolls in the editor drawn exactly as a fresh drawing of the same state,
and resizes (a smaller terminal shows what it lacks and keeps the keys, a larger one the screen at
the top left)."""

import os
import signal

from harness import *
from flows import *


def long_texts(boot):
    """CLEAN.BAT and CLEAN.SYS, the first entry's pair, as 200 numbered lines each."""
    texts = {}
    for name in ("CLEAN.BAT", "CLEAN.SYS"):
        lines = ["REM %s line %d %s" % (name, n, "x" * (n * 7 % 50)) for n in range(1, 201)]
        with open(os.path.join(boot, name), "wb") as f:
            f.write("\r\n".join(lines).encode() + b"\r\n")
        texts[name] = lines
    return texts


def seen(c):
    """What a cell shows: its character and colours; of a blank, only the background."""
    return (c.ch, c.bg) if c.ch == " " else (c.ch, c.attr())


def cells_of(screen):
    """Every cell as seen, row by row, up to the row's last character: the capture leaves out the
    blanks that an erase put at a row's end, whose colour it therefore cannot tell."""
    rows = []
    for row in range(1, ROWS + 1):
        cells = [seen(cell(screen, col, row)) for col in range(1, COLS + 1)]
        while cells and cells[-1][0] == " ":
            cells.pop()
        rows.append(cells)
    return rows


def program_pid(tmux):
    """The program's process: the wrapping shell's child."""
    children = tmux.children()
    expect(len(children) == 1, "the shell's children: %r" % children)
    return children[0]


def written_since(output, mark):
    with open(output.path, "rb") as f:
        f.seek(mark)
        return f.read()


def expect_fresh_drawing(tmux, output, what):
    """The pane as the scroll left it, cell for cell, equals the same state drawn whole: a
    SIGWINCH at the same size makes the program draw everything again."""
    output.settled()
    scrolled = cells_of(tmux.screen())
    mark = output.size()
    os.kill(program_pid(tmux), signal.SIGWINCH)
    tmux.wait("the whole screen drawn again after %s" % what,
              lambda: b"\x1b[2J" in written_since(output, mark))
    output.settled()
    fresh = cells_of(tmux.screen())
    for row in range(ROWS):
        expect(scrolled[row] == fresh[row], "after %s row %d differs from a fresh drawing:\n%r\n%r"
               % (what, row + 1, scrolled[row], fresh[row]))


def start_editor(tmux, drive, opts, env=None):
    boot = copy_demo(drive)
    texts = long_texts(boot)
    tmux.start("stty -echo; read go; stty echo; " + wrapped(opts.vellmora), boot,
               dict(env or {}, VELLMORA_DRIVE=drive))
    output = Output(tmux, drive)
    tmux.keys("Enter")
    tmux.wait("the menu", lambda: "Configurations" in row_text(tmux.screen(), MENU_TOP))
    tmux.keys("F1")
    wait_row(tmux, 2, texts["CLEAN.BAT"][0])
    wait_row(tmux, 14, texts["CLEAN.SYS"][0])
    return boot, texts, output


def case_editor_scrolls(tmux, drive, opts):
    """In both windows: Down past the window's last row, Ctrl-Z and Ctrl-W move the text by one
    line, and the pane is then exactly what a fresh drawing of the same state shows; each scroll
    costs fewer bytes than the window's rows."""
    editor_scrolls(tmux, drive, opts)


def case_editor_scrolls_mono(tmux, drive, opts):
    """The same in monochrome (NO_COLOR), where the rows a scroll brings in are written whole."""
    editor_scrolls(tmux, drive, opts, {"NO_COLOR": "1"})


def editor_scrolls(tmux, drive, opts, env=None):
    boot, texts, output = start_editor(tmux, drive, opts, env)
    for name, top, bottom in (("CLEAN.BAT", 2, 13), ("CLEAN.SYS", 14, 25)):
        lines = texts[name]
        if name == "CLEAN.SYS":
            tmux.keys("F6")
            tmux.wait("the lower window", lambda: tmux.info("#{cursor_y}") == str(top - 1))
        height = bottom - top + 1
        for _ in range(height - 1):
            tmux.keys("Down")
        tmux.wait("the cursor on the window's last row",
                  lambda: tmux.info("#{cursor_y}") == str(bottom - 1))
        output.settled()
        steps = (("Down", lines[1], "Down past the last row of %s" % name),
                 ("C-z", lines[2], "Ctrl-Z in %s" % name),
                 ("C-w", lines[1], "Ctrl-W in %s" % name))
        for key, first_line, what in steps:
            tmux.keys(key)
            wait_row(tmux, top, first_line)
            written = output.settled()
            print("bytes written for %s: %d" % (what, written))
            expect(written < 200, "%s took %d bytes" % (what, written))
            expect_fresh_drawing(tmux, output, what)
            expect(row_text(tmux.screen(), bottom) == lines[height if first_line == lines[1] else height + 1],
                   "the window's last row after %s: %r" % (what, row_text(tmux.screen(), bottom)))
    tmux.keys("Escape")
    tmux.wait("the menu", lambda: "Configurations" in row_text(tmux.screen(), MENU_TOP))
    tmux.keys("Escape")
    expect(tmux.wait_wrapped_end(boot) == "1", "exit code after Esc")


def resize(tmux, cols, rows):
    tmux.cmd("resize-window", "-t", tmux.target, "-x", str(cols), "-y", str(rows))
    tmux.wait("the size %dx%d" % (cols, rows),
              lambda: tmux.info("#{pane_width}x#{pane_height}") == "%dx%d" % (cols, rows))


def case_resize_editor(tmux, drive, opts):
    """At 60x20 the editor's screen gives way to a message centred on the pane and nothing else;
    keys typed meanwhile wait and reach the editor when the pane is 80x25 again, which shows the
    screen exactly as drawn whole; at 132x43 the screen stands at the top left, the rest blank."""
    boot, texts, output = start_editor(tmux, drive, opts)
    output.settled()
    before = cells_of(tmux.screen())

    resize(tmux, 60, 20)
    # Two lines at 60 columns: the size the screen was started at is the one it needs again.
    message = {10: "The terminal is 60x20;", 11: "Vellmora started at 80x25 and needs it."}
    tmux.wait("the message", lambda: row_text(tmux.screen(), 11).strip() == message[11])
    screen = tmux.screen()
    for row, line in message.items():
        left = (60 - len(line)) // 2
        expect(row_text(screen, row) == " " * left + line,
               "row %d: %r" % (row, row_text(screen, row)))
    others = [r for r in range(1, 21) if r not in message and row_text(screen, r) != ""]
    expect(not others, "rows beside the message: %r" % [row_text(screen, r) for r in others])
    tmux.cmd("send-keys", "-t", tmux.target, "-l", "typed")
    output.settled()
    expect(row_text(tmux.screen(), 11).strip() == message[11], "the keys changed the message")

    resize(tmux, 80, 25)
    wait_row(tmux, 2, "typed" + texts["CLEAN.BAT"][0])
    expect(status_line(tmux).startswith(" Line: 1      Column: 6 "),
           "the status line: %r" % status_line(tmux))
    expect_fresh_drawing(tmux, output, "the resize back")
    back = cells_of(tmux.screen())
    expect(back[2:] == before[2:], "rows 3 to 25 changed by the resizes")

    resize(tmux, 132, 43)
    tmux.wait("the screen at the top left", lambda: row_text(tmux.screen(), 2) ==
              "typed" + texts["CLEAN.BAT"][0])
    output.settled()
    screen = tmux.screen()
    expect(cells_of(screen) == back, "the screen at 132x43 is not the one at 80x25")
    for r in range(1, 44):
        beyond = "".join(cell(screen, col, r).ch for col in range(COLS + 1 if r <= ROWS else 1, 133))
        expect(beyond.strip() == "", "row %d beyond the screen: %r" % (r, beyond))
    tmux.keys("Escape")
    wait_row(tmux, 1, "File modified. Quit anyway?")
    tmux.keys("y")
    tmux.wait("the menu", lambda: "Configurations" in row_text(tmux.screen(), MENU_TOP))
    tmux.keys("Escape")
    expect(tmux.wait_wrapped_end(boot) == "1", "exit code after Esc")

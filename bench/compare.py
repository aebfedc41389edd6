"""Vellmora side by side with nano, vim, dialog and whiptail on the same work (run bench/compare).

Every program runs on an 80x25 pseudo-terminal of its own with TERM=xterm-256color. The menu work
is a 30-entry catalogue (dialog and whiptail get the same titles as a --menu, which shows no
descriptions; so the menu also runs as "bare", on the same catalogue with empty descriptions); the
editor work is a 65,000-byte ragged text, the first entry's .BAT, opened by nano and vim as the
same bytes. Beside them runs the floor, a C program that only sets the terminal raw and writes
Vellmora's own captured frames, each in one write (the menu's first frame; the editor's menu and
the frame F1 brings): what showing those screens costs in this harness. The program and its peers
take turns, run after run. The table shows medians of bytes
and, for times, the least of the runs beside the median; a goal on a time is judged by the least,
which the machine's load disturbs least, and one on bytes by the median. The exit status is 1 when
a goal is missed or could not be measured.
"""

import argparse
import os
import shutil
import sys
import tempfile
from pathlib import Path
from statistics import median

import work
from pty_session import QUIET, Session

ESC_DELAY_MS = 30  # the program's default; ESCDELAY is taken out of every program's environment
DOWNS = 5  # Downs inside the first page (11 rows)
PAST_PAGE = 3  # Downs that scroll the menu's list by one entry
SCROLLS = 5  # one-line scrolls of each kind in the editor
PGDNS = 3
CHARS = 5


class CheckFailed(Exception):
    """A program did not do what the scenario asked of it: its figures would mean nothing."""


def check(condition, what):
    if not condition:
        raise CheckFailed(what)


def ms(response):
    """Key to quiet screen: the response's last byte."""
    check(response.last is not None, "no response")
    return response.last * 1000


# The bytes the changed cells need.

def _sgr_bytes(old, new):
    """ESC [ codes m that take the terminal from attributes old (None: unknown) to new; attributes
    are (fg, bg, bold, reverse, underscore)."""
    codes = []
    for index, default in ((0, "39"), (1, "49")):
        if old is None or old[index] != new[index]:
            codes.append(default if new[index] == "default" else "3x")
    for index, on, off in ((2, "1", "22"), (3, "7", "27"), (4, "4", "24")):
        if (old is None and new[index]) or (old is not None and old[index] != new[index]):
            codes.append(on if new[index] else off)
    return 3 + len(";".join(codes)) if codes else 0


def need_bytes(before, after):
    """A model of the least that an update cell by cell sends for the cells that changed: per row,
    the cursor placed at the first changed cell, each changed cell's glyph with an SGR where its
    colours differ from the cell written before it, and between two changed cells the cheaper of
    writing the unchanged ones again or moving past them."""
    total = 0
    attrs = None
    for y, (old, new) in enumerate(zip(before, after)):
        changed = [x for x in range(len(new)) if old[x] != new[x]]
        if not changed:
            continue
        total += len(f"\x1b[{y + 1};{changed[0] + 1}H")
        x = changed[0]
        while x <= changed[-1]:
            if old[x] != new[x]:
                total += _sgr_bytes(attrs, new[x][1:]) + len(new[x][0].encode())
                attrs = new[x][1:]
                x += 1
                continue
            end = x
            while old[end] == new[end]:
                end += 1
            rewrite, gap_attrs = 0, attrs
            for cell in new[x:end]:
                rewrite += _sgr_bytes(gap_attrs, cell[1:]) + len(cell[0].encode())
                gap_attrs = cell[1:]
            skip = len(f"\x1b[{end - x}C")
            if rewrite < skip:
                total, attrs = total + rewrite, gap_attrs
            else:
                total += skip
            x = end
    return total


def moved(before, after, first, last):
    """By how many rows the text of rows first..last (1-based) moved: > 0 up, < 0 down, 0 when it
    did not move by 1 to 4 rows."""
    for n in (1, 2, 3, 4):
        for by in (n, -n):
            rows = range(first, last + 1 - n) if by > 0 else range(first + n, last + 1)
            if all(after[r - 1] == before[r - 1 + by] for r in rows) and \
                    any(after[r - 1] != before[r - 1] for r in rows):
                return by
    return 0


def glyph_bytes(before, after):
    """The changed cells' glyphs alone, in UTF-8, without a cursor move or a colour."""
    return sum(len(new[0].encode()) for old_row, new_row in zip(before, after)
               for old, new in zip(old_row, new_row) if old != new)


# The programs.

class Bench:
    def __init__(self, program, floor, folder):
        self.program = str(Path(program).resolve())
        self.floor = str(Path(floor).resolve())
        self.frames = {}  # the files of Vellmora's captured frames, for the floor
        self.folder = Path(folder)
        self.pristine = self.folder / "pristine"
        self.text_name = work.make_drive(self.pristine)
        self.bare = self.folder / "bare"
        work.make_drive(self.bare, descriptions=False)
        self.text = (self.pristine / self.text_name).read_bytes()
        self.entries = work.catalogue()
        self.env = {
            "TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        }
        self.sessions = 0

    def fresh_drive(self, source=None):
        """A copy of the drive for one session, with a home folder of its own (no user settings)."""
        self.sessions += 1
        drive = self.folder / f"s{self.sessions}"
        shutil.copytree(source or self.pristine, drive)
        home = self.folder / f"h{self.sessions}"
        home.mkdir()
        return drive, dict(self.env, HOME=str(home), VELLMORA_DRIVE=str(drive))

    def menu_items(self):
        items = []
        for base, title, _ in self.entries:
            items += [base, title]
        return items

    # Menu sessions: start, Downs inside the page, a click, PgDn, End, Esc.

    def capture(self, name, *frames):
        """Keeps Vellmora's frames in files for the floor's runs."""
        paths = []
        for i, frame in enumerate(frames):
            path = self.folder / f"frame-{name}-{i}"
            path.write_bytes(frame)
            paths.append(str(path))
        self.frames[name] = paths

    def floor_run(self, group):
        """The floor showing Vellmora's frames of the group; one key after each."""
        drive, env = self.fresh_drive()
        check(group in self.frames, "vellmora's frames captured before the floor runs")
        s = Session([self.floor] + self.frames[group], drive, env)
        try:
            r = s.first_screen()
            start_ms, r_bytes = ms(r), r.bytes
            if group == "edit":
                r = s.press("F1")
                start_ms, r_bytes = start_ms + ms(r), r.bytes
            s.press("x")
            check(s.wait_end() is not None, "the floor ends after its last key")
            return {f"{group}.start.ms": start_ms, f"{group}.start.bytes": r_bytes}
        finally:
            s.kill()

    def menu(self, name):
        if name == "floor":
            return self.floor_run("menu")
        drive, env = self.fresh_drive(self.bare if name == "bare" else None)
        argv = {
            "vellmora": [self.program],
            "bare": [self.program],
            "dialog": ["dialog", "--menu", "Configurations", "20", "60", "11"] + self.menu_items(),
            "whiptail": ["whiptail", "--menu", "Configurations", "20", "60", "11"]
            + self.menu_items(),
        }[name]
        s = Session(argv, drive, env)
        try:
            return self._menu(name, s)
        finally:
            s.kill()

    def _menu(self, name, s):
        out = {}
        described = name == "vellmora"
        r = s.first_screen()
        check(s.find(self.entries[0][1]) is not None, "the first title is shown")
        out["menu.start.ms"], out["menu.start.bytes"] = ms(r), r.bytes
        if name == "vellmora":
            self.capture("menu", bytes(s.output))

        downs, times, needs, glyphs = [], [], [], []
        for k in range(1, DOWNS + 1):
            before = s.cells()
            r = s.press("Down")
            after = s.cells()
            downs.append(r.bytes)
            times.append(ms(r))
            needs.append(need_bytes(before, after))
            glyphs.append(glyph_bytes(before, after))
            if described:
                check(s.row_text(25).rstrip() == self.entries[k][2], f"description {k + 1} shown")
        out["menu.down.bytes"], out["menu.down.ms"] = median(downs), median(times)
        out["menu.down.need"], out["menu.down.glyphs"] = median(needs), median(glyphs)

        highlighted = DOWNS
        if name != "whiptail":  # whiptail takes no mouse
            col, row = s.find(self.entries[8][1])
            check(b"\x1b[?1006" in s.output, "SGR mouse reports asked for")
            # Press and release in one write, as a quick click arrives: timed from the release.
            before = s.cells()
            r = s.press(f"\x1b[<0;{col + 1};{row}M\x1b[<0;{col + 1};{row}m", limit=2.0)
            out["menu.click.ms"] = ms(r)
            check(s.cells()[row - 1] != before[row - 1], "the clicked row changed")
            highlighted = 8
            if described:
                check(s.row_text(25).rstrip() == self.entries[8][2], "the click moved the highlight")

        # Down on the page's last entry: the list scrolls by one (the peers' pages differ in size).
        past = []
        for _ in range(len(self.entries)):
            r = s.press("Down")
            highlighted += 1
            if s.find(self.entries[len(past)][1]) is None:
                past.append(r.bytes)
                if described:
                    check(s.row_text(25).rstrip() == self.entries[highlighted][2],
                          f"description {highlighted + 1} shown")
                if len(past) == PAST_PAGE:
                    break
            else:
                check(not past, f"Down {highlighted} scrolled the list by one")
        check(len(past) == PAST_PAGE, "Down past the page scrolls the list")
        out["menu.past.bytes"] = median(past)

        r = s.press("PgDn")
        out["menu.pgdn.bytes"], out["menu.pgdn.ms"] = r.bytes, ms(r)
        r = s.press("End")
        out["menu.end.bytes"], out["menu.end.ms"] = r.bytes, ms(r)
        check(s.find(self.entries[-1][1]) is not None, "End shows the last entry")
        if described:
            check(s.row_text(25).rstrip() == self.entries[-1][2], "End highlights the last entry")

        out["menu.rss.kib"] = s.peak_rss_kib()  # the peak so far; leaving adds nothing
        r = s.press("Esc", limit=3.0)
        out["menu.esc.ms"] = ms(r)
        check(s.wait_end() is not None, "Esc ends the program")
        return out

    # Editor sessions: first screen, PgDn, typed characters, reformatting the whole text at 78.

    def editor(self, name):
        if name == "floor":
            return self.floor_run("edit")
        drive, env = self.fresh_drive()
        argv = {
            "vellmora": [self.program],
            "nano": ["nano", "--fill=78", self.text_name],
            "vim": ["vim", "-c", "set tw=78", self.text_name],
        }[name]
        s = Session(argv, drive, env)
        try:
            out = self._editor(name, s)
        finally:
            s.kill()
        self._check_saved((drive / self.text_name).read_bytes())
        return out

    def _editor(self, name, s):
        out = {}
        first_line = self.text.split(b"\r\n")[0].decode()
        r = s.first_screen()
        start_ms = ms(r)
        if name == "vellmora":  # the editor is reached through the menu: start and F1
            check(s.find(self.entries[0][1]) is not None, "the menu is shown")
            menu_frame = bytes(s.output)
            r = s.press("F1")
            check(s.row_text(2).startswith(first_line[:80]), "F1 shows the .BAT file")
            start_ms += ms(r)
            self.capture("edit", menu_frame, bytes(s.output[len(menu_frame):]))
        check(s.find(first_line) is not None, "the text's first line is shown")
        out["edit.start.ms"], out["edit.start.bytes"] = start_ms, r.bytes

        pages, times = [], []
        for _ in range(PGDNS):
            r = s.press("PgDn")
            pages.append(r.bytes)
            times.append(ms(r))
        check(s.find(first_line) is None, "PgDn moved the text")
        out["edit.pgdn.bytes"], out["edit.pgdn.ms"] = median(pages), median(times)

        if name != "nano":
            out.update(self._scrolls(name, s))

        # Characters typed at the end of a line that has room for them: what changes is the
        # character and the status line's column, where the editor has one.
        for _ in range(40):
            s.press("End")
            if s.screen.cursor.x < 70:
                break
            s.press("Down")
        check(s.screen.cursor.x < 70, "a line with room at its end")
        if name == "vim":
            s.press("a")
        chars, times, needs = [], [], []
        for _ in range(CHARS):
            before = s.cells()
            r = s.press("x")
            chars.append(r.bytes)
            times.append(ms(r))
            needs.append(need_bytes(before, s.cells()))
        out["edit.char.bytes"], out["edit.char.ms"] = median(chars), median(times)
        out["edit.char.need"] = median(needs)
        if name == "vim":
            r = s.press("Esc", limit=3.0)
            out["edit.esc.ms"] = ms(r)

        reformat = {"vellmora": "\x1br", "nano": "\x1bj", "vim": "gggqG"}[name]
        r = s.press(reformat, limit=30.0)
        out["edit.reformat.ms"], out["edit.reformat.bytes"] = ms(r), r.bytes

        out["edit.rss.kib"] = s.peak_rss_kib()
        # Save and leave, so that the text on disk shows the reformatting.
        if name == "vellmora":
            s.press("F2")
            s.press("Esc", limit=3.0)
            s.press("Esc", limit=3.0)
        elif name == "nano":
            s.press("\x0f")  # ^O, then Enter on the offered name
            s.press("Enter")
            s.press("\x18")  # ^X
        else:
            s.press(":wq\r")
        check(s.wait_end() is not None, f"{name} ends")
        return out

    # The window's rows: the editor's upper window, vim's whole screen but its command line.
    WINDOW = {"vellmora": (2, 13), "vim": (1, 24)}

    def _scrolls(self, name, s):
        """One-line scrolls: Down on the window's last row, the view a line towards the end
        (Ctrl-Z; vim's Ctrl-E) and back towards the start (Ctrl-W; vim's Ctrl-Y)."""
        first, last = self.WINDOW[name]
        out = {}
        if name == "vim":  # the editor cuts long lines at the window's edge, so vim does too
            s.press(":set nowrap\r")
        downs = []
        for _ in range(80):
            row, before = s.screen.cursor.y, s.texts()
            r = s.press("Down")
            if s.screen.cursor.y == row:
                check(moved(before, s.texts(), first, last) > 0, "Down scrolled the text up")
                downs.append(r.bytes)
                if len(downs) == SCROLLS:
                    break
        check(len(downs) == SCROLLS, "Down on the window's last row scrolls")
        out["edit.down1.bytes"] = median(downs)
        keys = {"vellmora": ("\x1a", "\x17"), "vim": ("\x05", "\x19")}[name]
        for key, metric, sign in ((keys[0], "edit.ctrlz.bytes", 1), (keys[1], "edit.ctrlw.bytes", -1)):
            sizes = []
            for _ in range(SCROLLS):
                before = s.texts()
                r = s.press(key)
                check(moved(before, s.texts(), first, last) * sign > 0,
                      f"{metric.split('.')[1]} scrolled the text")
                sizes.append(r.bytes)
            out[metric] = median(sizes)
        if name == "vim":
            s.press(":set wrap\r")
        return out

    def _check_saved(self, saved):
        """The text keeps its non-blank characters (plus the typed ones) and, reformatted at 78,
        every line of more than one word fits."""
        def letters(text):
            return len(text) - sum(text.count(c) for c in (b" ", b"\r", b"\n", b"\x1a"))

        check(letters(saved) == letters(self.text) + CHARS, "the text keeps its characters")
        long_lines = [line for line in saved.replace(b"\r\n", b"\n").split(b"\n")
                      if len(line.rstrip()) > 78 and b" " in line.strip()]
        check(not long_lines, f"{len(long_lines)} lines are longer than 78 after reformatting")


# The table.

# Vellmora first in the first run, so that the floor has its frames.
SUBJECTS = {"menu": ["vellmora", "floor", "bare", "dialog", "whiptail"],
            "edit": ["vellmora", "floor", "nano", "vim"]}
NAMES = ["vellmora", "floor", "bare", "dialog", "whiptail", "nano", "vim"]

MEASURES = [  # metric, label, unit
    ("menu.start.ms", "menu: start to first quiet screen", "ms"),
    ("menu.start.bytes", "menu: first-screen bytes", "B"),
    ("menu.down.bytes", "menu: bytes per Down inside the page", "B"),
    ("menu.down.need", "menu: bytes the changed cells need", "B"),
    ("menu.down.glyphs", "menu: glyph bytes of the changed cells", "B"),
    ("menu.down.ms", "menu: Down, key to quiet", "ms"),
    ("menu.past.bytes", "menu: bytes per Down past the page", "B"),
    ("menu.pgdn.bytes", "menu: bytes per PgDn", "B"),
    ("menu.pgdn.ms", "menu: PgDn, key to quiet", "ms"),
    ("menu.end.bytes", "menu: bytes per End", "B"),
    ("menu.end.ms", "menu: End, key to quiet", "ms"),
    ("menu.esc.ms", "menu: lone Esc to quiet", "ms"),
    ("menu.click.ms", "menu: click release to quiet", "ms"),
    ("menu.rss.kib", "menu run: peak RSS", "KiB"),
    ("edit.start.ms", "editor: first quiet screen (1)", "ms"),
    ("edit.start.bytes", "editor: first-screen bytes (2)", "B"),
    ("edit.pgdn.bytes", "editor: bytes per PgDn", "B"),
    ("edit.pgdn.ms", "editor: PgDn, key to quiet", "ms"),
    ("edit.down1.bytes", "editor: Down on the window's last row", "B"),
    ("edit.ctrlz.bytes", "editor: a line on, Ctrl-Z (vim Ctrl-E)", "B"),
    ("edit.ctrlw.bytes", "editor: a line back, Ctrl-W (vim Ctrl-Y)", "B"),
    ("edit.char.bytes", "editor: bytes per typed character", "B"),
    ("edit.char.need", "editor: bytes its changed cells need", "B"),
    ("edit.char.ms", "editor: typed character, key to quiet", "ms"),
    ("edit.esc.ms", "editor: lone Esc to quiet", "ms"),
    ("edit.reformat.ms", "editor: reformat 65,000 bytes at 78", "ms"),
    ("edit.reformat.bytes", "editor: reformat, bytes", "B"),
    ("edit.rss.kib", "editor run: peak RSS", "KiB"),
]


def goal(text, metric, against, limit, mine="vellmora", against_metric=None):
    """What a goal compares: mine's metric with against's (a program, or None for the figure
    itself), and the limit of the ratio (or of the figure)."""
    return text, (mine, metric), against and (against, against_metric or metric), limit


GOALS = [
    goal("menu first quiet screen <= 0.5 x whiptail", "menu.start.ms", "whiptail", 0.5),
    goal("editor first quiet screen <= 0.5 x nano", "edit.start.ms", "nano", 0.5),
    goal("menu first quiet screen <= 1.25 x the floor", "menu.start.ms", "floor", 1.25),
    goal("editor first quiet screen <= 1.3 x the floor", "edit.start.ms", "floor", 1.3),
    goal("menu first-screen bytes <= whiptail", "menu.start.bytes", "whiptail", 1.0),
    goal("editor first-screen bytes <= vim", "edit.start.bytes", "vim", 1.0),
    # whiptail's menu has no description row, so its Downs are set against the bare menu's.
    goal("bare: bytes per Down <= whiptail", "menu.down.bytes", "whiptail", 1.0, mine="bare"),
    goal("bare: Down past the page <= whiptail", "menu.past.bytes", "whiptail", 1.0, mine="bare"),
    goal("bytes per Down <= 1.3 x the changed cells' need", "menu.down.bytes", "vellmora", 1.3,
         against_metric="menu.down.need"),
    goal("bytes per editor PgDn <= 0.8 x vim", "edit.pgdn.bytes", "vim", 0.8),
    goal("Down on the last row <= vim", "edit.down1.bytes", "vim", 1.0),
    goal("Ctrl-Z <= vim's Ctrl-E", "edit.ctrlz.bytes", "vim", 1.0),
    goal("Ctrl-W <= vim's Ctrl-Y", "edit.ctrlw.bytes", "vim", 1.0),
    goal("typed character <= 40 bytes", "edit.char.bytes", None, 40),
    goal("typed character <= 1.1 x its cells' need", "edit.char.bytes", "vellmora", 1.1,
         against_metric="edit.char.need"),
    goal("Alt-R on 65,000 bytes <= 0.5 x nano M-J", "edit.reformat.ms", "nano", 0.5),
    goal(f"lone Esc <= 2 x ESCDELAY ({2 * ESC_DELAY_MS} ms)", "menu.esc.ms", None,
         2 * ESC_DELAY_MS),
    goal("click <= 5 ms after its release", "menu.click.ms", None, 5),
    goal("peak RSS of an editor run <= nano", "edit.rss.kib", "nano", 1.0),
]


def unit_of(metric):
    return next(u for m, _, u in MEASURES if m == metric)


def figure(value, unit):
    if value is None:
        return "-"
    if unit == "ms":
        return f"{value:.1f}"
    return f"{value:,.0f}"


def report(results, runs, out=sys.stdout):
    def value(name, metric, stat):
        values = results.get(name, {}).get(metric)
        return (min(values) if stat == "least" else median(values)) if values else None

    print(f"{runs} runs, 80x25, TERM=xterm-256color, quiet = {QUIET * 1000:.0f} ms without output; "
          "bytes and sizes are medians, times the least of the runs and the median", file=out)
    print(file=out)
    print(f"{'measure':<42}{'unit':>9}" + "".join(f"{n:>10}" for n in NAMES), file=out)
    notes = ["(1) vellmora and the floor: start to the menu's quiet screen, then F1 to the editor's",
             "(2) vellmora and the floor: the bytes F1 brings",
             "floor: a C program that writes vellmora's captured frames, each in one write",
             "bare: vellmora's menu on the same catalogue with empty descriptions"]
    for metric, label, unit in MEASURES:
        for stat in ("least", "median") if unit == "ms" else ("median",):
            cells = [figure(value(name, metric, stat), unit) for name in NAMES]
            shown_unit = f"{unit} {stat[:3]}" if unit == "ms" else unit
            print(f"{label:<42}{shown_unit:>9}" + "".join(f"{c:>10}" for c in cells), file=out)
    print(file=out)
    for note in notes:
        print(note, file=out)

    print(file=out)
    print(f"{'goal':<50}{'by':>7}{'figure':>10}{'against':>10}{'ratio':>8}{'limit':>7}  result"
          "  (median ratio)", file=out)
    missed = 0
    for text, (mine, metric), against, limit in GOALS:
        unit = unit_of(metric)
        stat = "least" if unit == "ms" else "median"

        def judged(stat):
            figure_ = value(mine, metric, stat)
            if against is None:
                return figure_, None, figure_
            other = value(against[0], against[1], stat)
            return figure_, other, (figure_ / other if figure_ is not None and other else None)

        mine_value, other, ratio = judged(stat)
        verdict = "NOT AVAILABLE" if ratio is None else "met" if ratio <= limit else "MISSED"
        missed += verdict != "met"
        shown = f"{ratio:.2f}" if against is not None and ratio is not None else ""
        beside = ""
        if stat == "least":
            median_ratio = judged("median")[2]
            if median_ratio is not None:
                beside = f"  ({median_ratio:.2f})" if against else f"  ({figure(median_ratio, unit)})"
        print(f"{text:<50}{stat:>7}{figure(mine_value, unit):>10}"
              f"{figure(other, unit_of(against[1])) if against else '-':>10}{shown:>8}"
              f"{limit:>7g}  {verdict}{beside}", file=out)
    return missed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the vellmora binary")
    parser.add_argument("--floor", required=True, help="the floor program (vellmora_floor)")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--restart", help="VELLMORA_RESTART for every session, whose check the "
                        "program's start then makes")
    args = parser.parse_args()

    results = {}
    with tempfile.TemporaryDirectory(prefix="vellmora-compare-") as folder:
        bench = Bench(args.program, args.floor, folder)
        if args.restart:
            bench.env["VELLMORA_RESTART"] = args.restart
        for run in range(args.runs):
            for group, subjects in SUBJECTS.items():
                order = subjects if run % 2 == 0 else subjects[::-1]
                for name in order:
                    try:
                        figures = (bench.menu if group == "menu" else bench.editor)(name)
                    except CheckFailed as why:
                        print(f"compare: {name} ({group}, run {run + 1}): {why}", file=sys.stderr)
                        return 2
                    for metric, value in figures.items():
                        results.setdefault(name, {}).setdefault(metric, []).append(value)
            print(f"run {run + 1} of {args.runs} done", file=sys.stderr)
    missed = report(results, args.runs)
    print(f"\n{missed} goal(s) missed or not measured" if missed else "\nevery goal met")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())

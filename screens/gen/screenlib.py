"""A small painter for 80x25 text screens and the writer of screen sources.

A Screen holds character codes, attributes and the trailer of one record;
write_source() turns a list of screens into the readable source format of
screens/FORMAT.md.
"""

from cp437 import code_of, glyph

ROWS, COLS = 25, 80

# Legend keys handed out automatically, in this order (FORMAT.md lists the
# same characters for the decompiler).
AUTO_KEYS = ([chr(c) for c in range(33, 127) if chr(c) not in "|#"] +
             [chr(c) for c in range(0xC0, 0x100) if c not in (0xD7, 0xF7)] +
             [chr(c) for c in range(0x391, 0x3AA) if c != 0x3A2] +
             [chr(c) for c in range(0x3B1, 0x3CA)] +
             [chr(c) for c in range(0x410, 0x450)])

DOUBLE = dict(tl="╔", tr="╗", bl="╚", br="╝", h="═", v="║")
SINGLE = dict(tl="┌", tr="┐", bl="└", br="┘", h="─", v="│")


class Screen:
    def __init__(self, attr=7):
        self.ch = [[32] * COLS for _ in range(ROWS)]
        self.at = [[attr] * COLS for _ in range(ROWS)]
        self.header = [0, 0, 0, 0]     # EntryCount, ItemsPerRow, MoveCount, HighlightAttr
        self.entries = []              # (k, code, row, col, length)
        self.keys = {}                 # attribute -> preferred legend key
        self.comment = ""

    # ---------------------------------------------------------------- paint
    def put(self, row, col, text, attr=None):
        """Writes text (Unicode, each character a code page 437 glyph) from
        (row, col); the row must hold it."""
        if col < 1 or col + len(text) - 1 > COLS or not 1 <= row <= ROWS:
            raise ValueError(f"text does not fit at {row},{col}: {text!r}")
        for i, u in enumerate(text):
            self.ch[row - 1][col - 1 + i] = code_of(u)
            if attr is not None:
                self.at[row - 1][col - 1 + i] = attr
        return col + len(text)

    def center(self, row, text, attr=None, left=1, right=COLS):
        col = left + (right - left + 1 - len(text)) // 2
        self.put(row, col, text, attr)
        return col

    def code(self, row, col, code, attr=None):
        self.ch[row - 1][col - 1] = code
        if attr is not None:
            self.at[row - 1][col - 1] = attr

    def attr(self, row, col, count, attr):
        for i in range(count):
            self.at[row - 1][col - 1 + i] = attr

    def box(self, top, left, bottom, right, style=DOUBLE, attr=None):
        self.put(top, left, style["tl"] + style["h"] * (right - left - 1) + style["tr"], attr)
        self.put(bottom, left, style["bl"] + style["h"] * (right - left - 1) + style["br"], attr)
        for r in range(top + 1, bottom):
            self.put(r, left, style["v"], attr)
            self.put(r, right, style["v"], attr)

    def rule(self, row, left, right, ends, line, attr=None):
        """A horizontal line from left to right with end pieces ends[0], ends[1]."""
        self.put(row, left, ends[0] + line * (right - left - 1) + ends[1], attr)

    def text_at(self, row, col, n):
        return "".join(glyph(c) for c in self.ch[row - 1][col - 1:col - 1 + n])

    def blank(self, row, col, n):
        return all(c == 32 for c in self.ch[row - 1][col - 1:col - 1 + n])

    # -------------------------------------------------------------- trailer
    def trailer(self, entry_count, items_per_row, move_count, highlight, entries=()):
        self.header = [entry_count, items_per_row, move_count, highlight]
        self.entries = list(entries)


def _legend(scr):
    used = []
    for r in range(ROWS):
        for a in scr.at[r]:
            if a not in used:
                used.append(a)
    keys = {}
    taken = set()
    for a in used:
        k = scr.keys.get(a)
        if k is not None and k not in taken:
            keys[a] = k
            taken.add(k)
    free = (k for k in AUTO_KEYS if k not in taken)
    for a in used:
        if a not in keys:
            keys[a] = next(free)
    return used, keys


def record_source(n, scr):
    out = []
    if scr.comment:
        out += ["# " + line if line else "#" for line in scr.comment.split("\n")]
    out.append(f"record {n}")
    out.append("text")
    for r in range(ROWS):
        out.append("|" + "".join(glyph(c) for c in scr.ch[r]) + "|")
    used, keys = _legend(scr)
    if len(used) == 1:
        out.append(f"attr fill {used[0]}")
    else:
        out.append("attr")
        for r in range(ROWS):
            out.append("|" + "".join(keys[a] for a in scr.at[r]) + "|")
        out.append("legend")
        for a in used:
            out.append(f"{keys[a]} 0x{a:02X}")
    out.append("trailer")
    for name, v in zip(("EntryCount", "ItemsPerRow", "MoveCount", "HighlightAttr"), scr.header):
        out.append(f"{name} {v}")
    for k, code, row, col, length in scr.entries:
        out.append(f"entry {k} code {code} row {row} col {col} length {length}")
    out.append("end")
    return "\n".join(out) + "\n"


def write_source(path, head, screens):
    text = head + "\n" + "\n".join(record_source(i + 1, s) for i, s in enumerate(screens))
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def check_value(scr):
    """The designer's check of help screen 1: sum of character * (cell + 1)."""
    v = 0
    for i in range(2000):
        v += scr.ch[i // COLS][i % COLS] * (i + 1)
    return v & 0xFFFFFFFF

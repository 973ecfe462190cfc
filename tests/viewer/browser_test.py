#!/usr/bin/env python3
"""quorl-view's HTML page in a real browser: headless Chromium draws a page
of every block element and of box-drawing lines, and the screenshot shows
that neighbouring cells touch, in the page's own font and in others.

    browser_test.py QUORL_VIEW [SCRATCH_DIR]

Chromium is found on PATH (chromium, chromium-browser) or in $QUORL_CHROMIUM.
Exits 77 (skipped) when there is none.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

YELLOW = (0xFF, 0xFF, 0x55)  # bright yellow, the foreground of every shape
BLUE = (0x00, 0x00, 0xAA)  # their background
WHITE = (0xFF, 0xFF, 0xFF)  # the row of full blocks the cells are measured by

BLOCKS = {  # glyph: what a cell of it is, as the part in the foreground
    0xDB: "full", 0xDF: "upper", 0xDC: "lower", 0xDD: "left", 0xDE: "right",
    0xB0: 0.25, 0xB1: 0.50, 0xB2: 0.75,
}

# Box-drawing figures: rows of CP437 bytes, the number of separate strokes
# they are drawn with, and the cells (row, column within the figure) that
# lie inside a closed box.
def rows_of(*lines):
    table = {"─": 0xC4, "│": 0xB3, "┌": 0xDA, "┐": 0xBF, "└": 0xC0, "┘": 0xD9,
             "├": 0xC3, "┤": 0xB4, "┬": 0xC2, "┴": 0xC1, "┼": 0xC5,
             "═": 0xCD, "║": 0xBA, "╔": 0xC9, "╗": 0xBB, "╚": 0xC8, "╝": 0xBC,
             "╠": 0xCC, "╣": 0xB9, "╦": 0xCB, "╩": 0xCA, "╬": 0xCE,
             "╒": 0xD5, "╤": 0xD1, "╕": 0xB8, "╞": 0xC6, "╪": 0xD8, "╡": 0xB5,
             "╘": 0xD4, "╧": 0xCF, "╛": 0xBE,
             "╓": 0xD6, "╥": 0xD2, "╖": 0xB7, "╟": 0xC7, "╫": 0xD7, "╢": 0xB6,
             "╙": 0xD3, "╨": 0xD0, "╜": 0xBD, " ": 0x20}
    return [bytes(table[c] for c in line) for line in lines]

GRID_INSIDE = [(1, 1), (1, 3), (3, 1), (3, 3)]
FIGURES = [
    ("single box", rows_of("┌────┐", "│    │", "│    │", "└────┘"), 1, [(1, 2)]),
    ("double box", rows_of("╔════╗", "║    ║", "║    ║", "╚════╝"), 2, [(1, 2)]),
    ("single grid", rows_of("┌─┬─┐", "│ │ │", "├─┼─┤", "│ │ │", "└─┴─┘"), 1, GRID_INSIDE),
    ("double grid", rows_of("╔═╦═╗", "║ ║ ║", "╠═╬═╣", "║ ║ ║", "╚═╩═╝"), 5, GRID_INSIDE),
    ("double across", rows_of("╒═╤═╕", "│ │ │", "╞═╪═╡", "│ │ │", "╘═╧═╛"), 1, GRID_INSIDE),
    ("double down", rows_of("╓─╥─╖", "║ ║ ║", "╟─╫─╢", "║ ║ ║", "╙─╨─╜"), 1, GRID_INSIDE),
]
# Straight lines: glyph, cells along, across the page or down it, strokes.
LINES = [(0xC4, 8, "across", 1), (0xCD, 8, "across", 2), (0xB3, 5, "down", 1),
         (0xBA, 5, "down", 2)]

# Rows of full blocks at the top and the bottom measure the cells.
BLOCK_ROW, FIGURE_ROW, LAST_ROW = 3, 7, 13


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


# --------------------------------------------------------------------------
# The test bulletin, as ANSI: where each shape is, in cells (1-based).

def test_bulletin():
    cells = {}  # (row, column) -> byte
    places = []  # (kind, description, top row, left column, rows, columns)
    for column in range(1, 81):
        cells[(1, column)] = cells[(LAST_ROW, column)] = 0xDB
    for i, glyph in enumerate(BLOCKS):
        left = 2 + 9 * i
        for r in range(3):
            for c in range(6):
                cells[(BLOCK_ROW + r, left + c)] = glyph
        places.append(("block", glyph, BLOCK_ROW, left, 3, 6))
    left = 2
    for name, lines, strokes, inside in FIGURES:
        for r, line in enumerate(lines):
            for c, byte in enumerate(line):
                cells[(FIGURE_ROW + r, left + c)] = byte
        places.append(("figure", (name, strokes, inside), FIGURE_ROW, left, len(lines),
                       len(lines[0])))
        left += len(lines[0]) + 2
    for glyph, length, way, strokes in LINES:
        rows, columns = (1, length) if way == "across" else (length, 1)
        top = FIGURE_ROW if way == "down" else FIGURE_ROW + 2 * (strokes - 1)
        for r in range(rows):
            for c in range(columns):
                cells[(top + r, left + c)] = glyph
        places.append(("line", (glyph, way, strokes), top, left, rows, columns))
        left += columns + 2
    assert left <= 80, left

    ansi = bytearray(b"\x1b[0m\x1b[2J")
    for (row, column), byte in sorted(cells.items()):
        colour = b"1;37;40" if row in (1, LAST_ROW) else b"1;33;44"
        ansi += b"\x1b[%d;%dH\x1b[0;%sm" % (row, column, colour) + bytes([byte])
    ansi += b"\x1b[0m"
    return bytes(ansi), places


# Rows of each kind, for the row pitch: full blocks (spans of colour),
# plain text in the plain colours (no span) and blank rows (nothing drawn).
PLAIN_ROWS = range(2, 10)  # between the blocks of rows 1 and 10
BLANK_ROWS = range(11, 19)  # between the blocks of rows 10 and 19
PITCH_BLOCK_ROWS = [1, 10] + list(range(19, 28))  # 19 to 27 in white and yellow by turns


def pitch_bulletin():
    ansi = bytearray(b"\x1b[0m\x1b[2J")
    for row in PITCH_BLOCK_ROWS:
        colour = b"1;37;40" if row in (1, 10) or (row - 19) % 2 == 0 else b"1;33;44"
        ansi += b"\x1b[%d;1H\x1b[0;%sm" % (row, colour) + bytes([0xDB]) * 80
    for row in PLAIN_ROWS:
        ansi += b"\x1b[%d;1H\x1b[0mPlain text in row %d, in the plain colours" % (row, row)
    ansi += b"\x1b[0m"
    return bytes(ansi)


# --------------------------------------------------------------------------
# A PNG read with the standard library: 8-bit RGB or RGBA, not interlaced.

def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(path + " is not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        fail("the screenshot's PNG is of a kind this test does not read: %s" % (header,))
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    pixels, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        pixels.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return pixels


# --------------------------------------------------------------------------
# Chromium.

def find_chromium():
    for name in (os.environ.get("QUORL_CHROMIUM"), "chromium", "chromium-browser"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


def screenshot(chromium, page, png, scratch, size):
    command = [chromium, "--headless", "--disable-gpu", "--no-first-run",
               "--disable-background-networking", "--disable-component-update",
               "--disable-sync", "--disable-quic", "--hide-scrollbars",
               "--force-device-scale-factor=1",
               "--user-data-dir=" + tempfile.mkdtemp(dir=scratch),
               "--window-size=%d,%d" % size, "--screenshot=" + png, "file://" + page]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        command.insert(1, "--no-sandbox")  # Chromium will not start as root without it
    run = subprocess.run(command, capture_output=True, text=True, timeout=120)
    if run.returncode != 0 or not os.path.exists(png):
        fail("chromium exited %d: %s" % (run.returncode, run.stderr[-2000:]))
    return read_png(png)


# --------------------------------------------------------------------------
# What the screenshot must show.

def near(pixel, colour, tolerance=24):
    return all(abs(p - c) <= tolerance for p, c in zip(pixel, colour))


def bounding_box(pixels, colour):
    xs, ys = [], []
    for y, line in enumerate(pixels):
        for x, pixel in enumerate(line):
            if near(pixel, colour, 8):
                xs.append(x)
                ys.append(y)
    if not xs:
        fail("nothing in %s on the screenshot" % (colour,))
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


class Cells:
    """Where cell (row, column) is on the screenshot, from the rows of 80
    full blocks at the top and the bottom."""

    def __init__(self, pixels, where):
        self.pixels = pixels
        self.where = where
        x0, y0, x1, y1 = bounding_box(pixels, WHITE)
        bands, x = [], min(x0 + 2, x1 - 1)
        for y in range(y0, y1):
            if near(pixels[y][x], WHITE, 8) and not (y > 0 and near(pixels[y - 1][x], WHITE, 8)):
                bands.append(y)
        if len(bands) != 2:
            fail("%s: the rows of full blocks at rows 1 and %d show as %d bands down column 1" %
                 (where, LAST_ROW, len(bands)))
        last = bands[1]
        band = 0
        while near(pixels[y0 + band][x], WHITE, 8):
            band += 1
        self.band = band
        self.x0, self.y0 = x0, y0
        self.width, self.height = (x1 - x0) / 80, (last - y0) / (LAST_ROW - 1)
        if self.width < 4 or self.height < 6:
            fail("%s: cells of %.1f x %.1f pixels" % (where, self.width, self.height))

    def area(self, top, left, rows, columns):
        """The pixels of a block of cells, as (x0, y0, x1, y1)."""
        return (round(self.x0 + (left - 1) * self.width), round(self.y0 + (top - 1) * self.height),
                round(self.x0 + (left - 1 + columns) * self.width),
                round(self.y0 + (top - 1 + rows) * self.height))

    def check(self, ok, message):
        if not ok:
            fail("%s: %s" % (self.where, message))


PAGE = (0x18, 0x18, 0x18)  # the page around the screen


def check_page(cells, pixels):
    # Rows exactly one cell high: the screen is LAST_ROW rows of the full
    # blocks' height, from their top to where the dark page starts again.
    x, y = cells.x0 + 1, cells.y0
    while y < len(pixels) and not near(pixels[y][x], PAGE, 2):
        y += 1
    # A row of full blocks is as high as every row, a blank one (row 2, no
    # span in it) included: the blocks of row 3 start two such rows down.
    cells.check(abs(cells.band - cells.height) <= 1,
                "a row of full blocks is %d pixels high, the rows %.2f apart" %
                (cells.band, cells.height))
    x = round(cells.x0 + 1.5 * cells.width)
    top = next(y for y in range(cells.y0, len(pixels)) if near(pixels[y][x], YELLOW, 8))
    cells.check(abs(top - (cells.y0 + 2 * cells.band)) <= 1,
                "row 3 starts at %d, not two rows of %d below %d: a blank row is another height" %
                (top, cells.band, cells.y0))
    cells.check(abs((y - cells.y0) - LAST_ROW * cells.height) <= 1,
                "the screen is %d pixels high, not %d rows of %.2f" %
                (y - cells.y0, LAST_ROW, cells.height))
    for corner in ((0, 0), (len(pixels[0]) - 1, len(pixels) - 1)):
        colour = pixels[corner[1]][corner[0]]
        cells.check(sum(colour) < 3 * 0x30, "the page around the screen is %s, not dark" % (colour,))


def check_row_pitch(pixels, where):
    """Every row is as high as a row of coloured cells: rows of plain text
    and blank rows too, so a page does not drift by a fraction of a row
    after a few of them."""
    x0, y0, x1, _ = bounding_box(pixels, WHITE)
    x = min(x0 + 2, x1 - 1)
    tops = [y for y in range(y0, len(pixels))
            if near(pixels[y][x], WHITE, 8) and not near(pixels[y - 1][x], WHITE, 8)]
    if len(tops) != 7:
        fail("%s: the white rows of blocks show as %d bands, not 7" % (where, len(tops)))
    first, tenth, nineteenth, last = tops[0], tops[1], tops[2], tops[6]
    # Rows 19 to 27, all of coloured cells, give the pitch to a twelfth of a pixel.
    pitch = (last - nineteenth) / 8
    for name, start, end in (("plain text", first, tenth), ("blank", tenth, nineteenth)):
        drift = (end - start) - 9 * pitch
        if abs(drift) > 1:
            fail("%s: a row of blocks and 8 %s rows after it are %d pixels high, not 9 rows "
                 "of %.2f: a %s row is %.2f pixels off" %
                 (where, name, end - start, pitch, name, drift / 8))
    return pitch


def check_block(cells, glyph, top, left, rows, columns):
    x0, y0, x1, y1 = cells.area(top, left, rows, columns)
    x0, y0, x1, y1 = x0 + 1, y0 + 1, x1 - 1, y1 - 1  # the block's own edges may blur
    kind = BLOCKS[glyph]
    name = "0x%02X" % glyph
    if isinstance(kind, float):
        # A shade: one even colour edge to edge, the foreground's share of it.
        first = cells.pixels[y0 + 1][x0 + 1]
        share = (first[0] - BLUE[0]) / (YELLOW[0] - BLUE[0])
        cells.check(abs(share - kind) < 0.08, "%s is %.2f foreground, not %.2f" % (name, share, kind))
        for y in range(y0, y1):
            for x in range(x0, x1):
                cells.check(near(cells.pixels[y][x], first, 6),
                            "%s is not even at %d,%d: %s, not %s" %
                            (name, x, y, cells.pixels[y][x], first))
        return
    for y in range(y0, y1):
        for x in range(x0, x1):
            u = (x - cells.x0) / cells.width % 1  # where in its cell, 0 to 1
            v = (y - cells.y0) / cells.height % 1
            du, dv = 1.5 / cells.width, 1.5 / cells.height  # a pixel's blur
            if kind == "full":
                inside = True
            elif kind in ("upper", "lower"):
                # The edge of the half, and a cell's edge with the next one's
                # half, may blur; the rows of halves must touch across
                # the cells all the same.
                if abs(v - 0.5) < dv or min(v, 1 - v) < dv:
                    continue
                inside = (v < 0.5) == (kind == "upper")
            else:
                if abs(u - 0.5) < du or min(u, 1 - u) < du:
                    continue
                inside = (u < 0.5) == (kind == "left")
            want = YELLOW if inside else BLUE
            cells.check(near(cells.pixels[y][x], want),
                        "%s at %d,%d (cell %.2f,%.2f) is %s, not %s: the cells do not touch" %
                        (name, x, y, u, v, cells.pixels[y][x], want))


def components(mask, x0, y0, x1, y1):
    """The 4-connected parts of the pixels in mask, each a set of (x, y)."""
    seen, parts = set(), []
    for y in range(y0, y1):
        for x in range(x0, x1):
            if (x, y) in seen or not mask(x, y):
                continue
            part, stack = set(), [(x, y)]
            seen.add((x, y))
            while stack:
                px, py = stack.pop()
                part.add((px, py))
                for nx, ny in ((px + 1, py), (px - 1, py), (px, py + 1), (px, py - 1)):
                    if x0 <= nx < x1 and y0 <= ny < y1 and (nx, ny) not in seen and mask(nx, ny):
                        seen.add((nx, ny))
                        stack.append((nx, ny))
            parts.append(part)
    return parts


def ink_and_paper(cells):
    # Ink is a pixel nearer the foreground than the background.
    def ink(x, y):
        p = cells.pixels[y][x]
        return sum((a - b) ** 2 for a, b in zip(p, YELLOW)) < sum((a - b) ** 2 for a, b in zip(p, BLUE))
    return ink, lambda x, y: not ink(x, y)


def check_figure(cells, figure, top, left, rows, columns):
    name, strokes, inside = figure
    x0, y0, x1, y1 = cells.area(top, left, rows, columns)
    ink, paper = ink_and_paper(cells)
    parts = [p for p in components(ink, x0, y0, x1, y1) if len(p) > 2]
    cells.check(len(parts) == strokes,
                "the %s is drawn in %d separate strokes, not %d: its lines are broken" %
                (name, len(parts), strokes))
    spaces = components(paper, x0, y0, x1, y1)
    seen = []
    for row, column in inside:
        cx, cy, _, _ = cells.area(top + row, left + column, 1, 1)
        cx += round(cells.width / 2)
        cy += round(cells.height / 2)
        space = next(s for s in spaces if (cx, cy) in s)
        open_to = [(x, y) for x, y in space if x in (x0, x1 - 1) or y in (y0, y1 - 1)]
        cells.check(not open_to, "the %s is not closed around its cell %d,%d" % (name, row, column))
        cells.check(all(space is not other for other in seen),
                    "the %s's cells %s run into each other" % (name, inside))
        seen.append(space)


def check_line(cells, line, top, left, rows, columns):
    glyph, way, strokes = line
    x0, y0, x1, y1 = cells.area(top, left, rows, columns)
    ink, _ = ink_and_paper(cells)
    parts = [p for p in components(ink, x0, y0, x1, y1) if len(p) > 2]
    cells.check(len(parts) == strokes, "a line of 0x%02X is %d strokes, not %d: it is broken" %
                (glyph, len(parts), strokes))
    for part in parts:
        ends = [x for x, _ in part] if way == "across" else [y for _, y in part]
        start, end = (x0, x1) if way == "across" else (y0, y1)
        cells.check(min(ends) <= start + 1 and max(ends) >= end - 2,
                    "a line of 0x%02X does not reach both ends of its cells" % glyph)


def main():
    if len(sys.argv) < 2:
        fail("usage: browser_test.py QUORL_VIEW [SCRATCH_DIR]")
    viewer = sys.argv[1]
    chromium = find_chromium()
    if chromium is None:
        print("SKIPPED: no chromium on PATH (Debian package chromium) and no $QUORL_CHROMIUM")
        sys.exit(77)
    scratch = tempfile.mkdtemp(dir=sys.argv[2] if len(sys.argv) > 2 else None)
    try:
        ansi, places = test_bulletin()
        bulletin = os.path.join(scratch, "SHAPES.ANS")
        with open(bulletin, "wb") as f:
            f.write(ansi)
        page = subprocess.run([viewer, "--html", bulletin], capture_output=True, check=True).stdout
        pitch_path = os.path.join(scratch, "PITCH.ANS")
        with open(pitch_path, "wb") as f:
            f.write(pitch_bulletin())
        pitch_page = subprocess.run([viewer, "--html", pitch_path], capture_output=True,
                                    check=True).stdout
        # The page as written, then in other fonts and sizes, with cells of
        # fractional widths and heights: the shapes fill their cells in each.
        fonts = [None, 'font-size: 13px; font-family: "DejaVu Sans Mono", monospace',
                 'font-size: 21px; font-family: "Liberation Mono", monospace']
        for number, font in enumerate(fonts):
            where = "the page in %s" % (font or "its own font")
            html = page
            if font:
                html = page.replace(b"</head>", b"<style>pre.bulletin { %s; }</style>\n</head>" %
                                    font.encode())
            path = os.path.join(scratch, "page%d.html" % number)
            with open(path, "wb") as f:
                f.write(html)
            pixels = screenshot(chromium, path, os.path.join(scratch, "page%d.png" % number),
                                scratch, (1400, 800))
            cells = Cells(pixels, where)
            check_page(cells, pixels)
            for kind, what, top, left, rows, columns in places:
                check = {"block": check_block, "figure": check_figure, "line": check_line}[kind]
                check(cells, what, top, left, rows, columns)
            html = pitch_page
            if font:
                html = pitch_page.replace(b"</head>", b"<style>pre.bulletin { %s; }</style>\n</head>" %
                                          font.encode())
            path = os.path.join(scratch, "pitch%d.html" % number)
            with open(path, "wb") as f:
                f.write(html)
            pixels = screenshot(chromium, path, os.path.join(scratch, "pitch%d.png" % number),
                                scratch, (1400, 800))
            pitch = check_row_pitch(pixels, where)
            print("%s: cells of %.2f x %.2f pixels, every shape touches its neighbours; rows of "
                  "blocks, plain text and blanks all %.2f pixels apart" %
                  (where, cells.width, cells.height, pitch))
    finally:
        if os.environ.get("QUORL_KEEP_SCREENSHOTS"):
            print("screenshots kept in " + scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()

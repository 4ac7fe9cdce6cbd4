#!/usr/bin/env python3
"""Turns the readable picture sources (resources/art/*.art) into the bitmaps, icons and cursors
that the resource scripts name. Python 3 standard library only.

usage: mkart.py --out DIR [--preview DIR] FILE.art...

Writes bitmap_<id>.bmp, icon_<id>.ico and cursor_<id>.cur into DIR; with --preview also a PNG of
every picture, enlarged, for looking at the art.

The .art language (one statement per line; a line whose first non-blank character is ';' is a
comment; blank lines are ignored outside pictures):

  colors                          character grids: one line per character
    . none                        transparent (the mask colour in a strip, clear in a cursor)
    k #1e1e1e                     an opaque colour
    i invert                      cursors only: inverts the screen
  end

  strip ID cell W H mask #RRGGBB  a horizontal strip of W x H pictures, 24-bit
    picture KIND label...         followed by H rows of W characters
  end

  cursor ID size W H hotspot X Y  followed by H rows of W characters (black, white, none, invert)
  end

  font NAME W H                   a pixel font for `text`
    glyph C                       followed by H rows of W characters; '.' is empty, anything else ink
  end

  icon ID canvas W H sizes S...   drawing commands in canvas units, rendered at each size S x S
  end                             (32-bit colour with alpha plus the AND mask)

  bitmap ID size W H              drawing commands in pixels, 24-bit, opaque
  end

Drawing commands (numbers may be fractional; COLOUR is #RRGGBB or #RRGGBBAA):
  fill COLOUR                                the whole picture
  rect X Y W H COLOUR
  roundrect X Y W H R COLOUR
  ellipse CX CY RX RY COLOUR
  ring CX CY R WIDTH COLOUR                  a circle's outline
  line X1 Y1 X2 Y2 WIDTH COLOUR              round-capped
  polygon COLOUR X1 Y1 X2 Y2 ...
  gradient X Y W H COLOUR_TOP COLOUR_BOTTOM  vertical
  text X Y DOT COLOUR FONT "TEXT"            each font dot a DOT x DOT square (keep X, Y whole)
  icon ID X Y SIZE                           another icon's drawing, placed in a SIZE x SIZE box
"""

import argparse
import math
import os
import shlex
import struct
import sys
import zlib

# The order of the pictures in the kind strip: kind codes 0 to 17, then the additional-data
# record (kind 254). resources/image_list.h documents the same mapping for the program.
KIND_STRIP_ORDER = list(range(18)) + [254]

SUPERSAMPLE = 4


class ArtError(Exception):
    pass


def parse_colour(text, where):
    t = text.lower()
    if not t.startswith("#") or len(t) not in (7, 9):
        raise ArtError(f"{where}: bad colour {text!r}")
    try:
        vals = [int(t[i:i + 2], 16) for i in range(1, len(t), 2)]
    except ValueError:
        raise ArtError(f"{where}: bad colour {text!r}") from None
    if len(vals) == 3:
        vals.append(255)
    return tuple(vals)


# ---------------------------------------------------------------------------------------------
# Shapes for the drawing commands. Each has a bounding box and a point test in its own units.

class Shape:
    # A convex shape that holds all four corners of a pixel covers the whole pixel.
    convex = False

    def __init__(self, colour):
        self.colour = colour

    def bbox(self):
        raise NotImplementedError

    def contains(self, x, y):
        raise NotImplementedError


class Rect(Shape):
    convex = True

    def __init__(self, x, y, w, h, colour):
        super().__init__(colour)
        self.x, self.y, self.w, self.h = x, y, w, h

    def bbox(self):
        return self.x, self.y, self.x + self.w, self.y + self.h

    def contains(self, x, y):
        return self.x <= x < self.x + self.w and self.y <= y < self.y + self.h


class RoundRect(Rect):
    def __init__(self, x, y, w, h, r, colour):
        super().__init__(x, y, w, h, colour)
        self.r = min(r, w / 2, h / 2)

    def contains(self, x, y):
        if not super().contains(x, y):
            return False
        r = self.r
        cx = min(max(x, self.x + r), self.x + self.w - r)
        cy = min(max(y, self.y + r), self.y + self.h - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


class Ellipse(Shape):
    convex = True

    def __init__(self, cx, cy, rx, ry, colour):
        super().__init__(colour)
        self.cx, self.cy, self.rx, self.ry = cx, cy, rx, ry

    def bbox(self):
        return self.cx - self.rx, self.cy - self.ry, self.cx + self.rx, self.cy + self.ry

    def contains(self, x, y):
        return ((x - self.cx) / self.rx) ** 2 + ((y - self.cy) / self.ry) ** 2 <= 1.0


class Ring(Shape):
    def __init__(self, cx, cy, r, width, colour):
        super().__init__(colour)
        self.cx, self.cy, self.r, self.half = cx, cy, r, width / 2

    def bbox(self):
        e = self.r + self.half
        return self.cx - e, self.cy - e, self.cx + e, self.cy + e

    def contains(self, x, y):
        return abs(math.hypot(x - self.cx, y - self.cy) - self.r) <= self.half


class Line(Shape):
    convex = True

    def __init__(self, x1, y1, x2, y2, width, colour):
        super().__init__(colour)
        self.p, self.q, self.half = (x1, y1), (x2, y2), width / 2

    def bbox(self):
        h = self.half
        return (min(self.p[0], self.q[0]) - h, min(self.p[1], self.q[1]) - h,
                max(self.p[0], self.q[0]) + h, max(self.p[1], self.q[1]) + h)

    def contains(self, x, y):
        (x1, y1), (x2, y2) = self.p, self.q
        dx, dy = x2 - x1, y2 - y1
        length2 = dx * dx + dy * dy
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / length2))
        return math.hypot(x - (x1 + t * dx), y - (y1 + t * dy)) <= self.half


class Polygon(Shape):
    def __init__(self, points, colour):
        super().__init__(colour)
        self.points = points

    def bbox(self):
        xs = [p[0] for p in self.points]
        ys = [p[1] for p in self.points]
        return min(xs), min(ys), max(xs), max(ys)

    def contains(self, x, y):
        inside = False
        pts = self.points
        j = len(pts) - 1
        for i in range(len(pts)):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                inside = not inside
            j = i
        return inside


class Gradient(Rect):
    """Vertical gradient; drawn per pixel, not supersampled."""

    def __init__(self, x, y, w, h, top, bottom):
        super().__init__(x, y, w, h, top)
        self.top, self.bottom = top, bottom

    def colour_at(self, y):
        t = 0.0 if self.h <= 1 else max(0.0, min(1.0, (y - self.y) / (self.h - 1)))
        return tuple(round(a + (b - a) * t) for a, b in zip(self.top, self.bottom))


class Placed:
    """Another drawing placed into a box: maps points back into the drawing's own units."""

    def __init__(self, shapes, canvas_w, canvas_h, x, y, size):
        self.shapes, self.x, self.y = shapes, x, y
        self.sx, self.sy = size / canvas_w, size / canvas_h


# ---------------------------------------------------------------------------------------------
# Rendering into an RGBA float buffer (straight alpha).

class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def blend(self, x, y, colour, coverage):
        a = colour[3] / 255.0 * coverage
        if a <= 0:
            return
        d = self.px[y * self.w + x]
        out_a = a + d[3] * (1 - a)
        for c in range(3):
            d[c] = (colour[c] * a + d[c] * d[3] * (1 - a)) / out_a
        d[3] = out_a

    def rgba(self, x, y):
        r, g, b, a = self.px[y * self.w + x]
        return round(r), round(g), round(b), round(a * 255)


def draw_shapes(canvas, shapes, scale_x, scale_y, off_x=0.0, off_y=0.0):
    """Draws shapes given in drawing units; pixel = off + unit * scale."""
    n = SUPERSAMPLE
    for shape in shapes:
        if isinstance(shape, Placed):
            draw_shapes(canvas, shape.shapes, scale_x * shape.sx, scale_y * shape.sy,
                        off_x + shape.x * scale_x, off_y + shape.y * scale_y)
            continue
        x0, y0, x1, y1 = shape.bbox()
        px0 = max(0, int(math.floor(off_x + x0 * scale_x)))
        py0 = max(0, int(math.floor(off_y + y0 * scale_y)))
        px1 = min(canvas.w, int(math.ceil(off_x + x1 * scale_x)) + 1)
        py1 = min(canvas.h, int(math.ceil(off_y + y1 * scale_y)) + 1)
        for py in range(py0, py1):
            for px in range(px0, px1):
                if isinstance(shape, Gradient):
                    ux = (px + 0.5 - off_x) / scale_x
                    uy = (py + 0.5 - off_y) / scale_y
                    if shape.contains(ux, uy):
                        canvas.blend(px, py, shape.colour_at(uy) + (255,), 1.0)
                    continue
                if shape.convex:
                    left, right = (px - off_x) / scale_x, (px + 1 - off_x) / scale_x
                    top, bottom = (py - off_y) / scale_y, (py + 1 - off_y) / scale_y
                    eps = 1e-9
                    if (shape.contains(left, top) and shape.contains(right - eps, top)
                            and shape.contains(left, bottom - eps) and shape.contains(right - eps, bottom - eps)):
                        canvas.blend(px, py, shape.colour, 1.0)
                        continue
                hits = 0
                for sy in range(n):
                    uy = (py + (sy + 0.5) / n - off_y) / scale_y
                    for sx in range(n):
                        ux = (px + (sx + 0.5) / n - off_x) / scale_x
                        if shape.contains(ux, uy):
                            hits += 1
                if hits:
                    canvas.blend(px, py, shape.colour, hits / (n * n))


# ---------------------------------------------------------------------------------------------
# File writers.

def bmp24_bytes(w, h, rows):
    """rows: top-down list of lists of (r, g, b)."""
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + bytes(data)


def and_mask_bytes(w, h, transparent):
    """1-bit mask, bottom-up, rows padded to 32 bits; transparent(x, y) gives 1."""
    stride = ((w + 31) // 32) * 4
    out = bytearray()
    for y in reversed(range(h)):
        line = bytearray(stride)
        for x in range(w):
            if transparent(x, y):
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def icon_image_bytes(size, canvas):
    xor = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b, a = canvas.rgba(x, y)
            xor += bytes((b, g, r, a))
    mask = and_mask_bytes(size, size, lambda x, y: canvas.rgba(x, y)[3] < 128)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + bytes(xor) + mask


def directory_bytes(kind, entries):
    """kind 1 icon, 2 cursor; entries: (width, height, field4, field6, image bytes)."""
    out = struct.pack("<HHH", 0, kind, len(entries))
    offset = 6 + 16 * len(entries)
    for w, h, f4, f6, data in entries:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, f4, f6, len(data), offset)
        offset += len(data)
    for *_, data in entries:
        out += data
    return out


def cursor_bytes(w, h, hotspot, grid, colours, where):
    xor_stride = ((w + 31) // 32) * 4
    xor = bytearray()
    for y in reversed(range(h)):
        line = bytearray(xor_stride)
        for x in range(w):
            c = colours[grid[y][x]]
            if c == "invert" or c == (255, 255, 255, 255):
                line[x // 8] |= 0x80 >> (x % 8)
            elif c not in ("none", (0, 0, 0, 255)):
                raise ArtError(f"{where}: cursors use black, white, none and invert only")
        xor += line
    mask = and_mask_bytes(w, h, lambda x, y: colours[grid[y][x]] in ("none", "invert"))
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 2)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    image = info + palette + bytes(xor) + mask
    return directory_bytes(2, [(w, h, hotspot[0], hotspot[1], image)])


def png_bytes(w, h, pixel, zoom):
    """pixel(x, y) -> (r, g, b, a); shown on a checkerboard so that clear parts are visible."""
    return png_sheet_bytes([(0, 0, w, h, pixel, zoom)], w * zoom, h * zoom)


def png_sheet_bytes(tiles, width, height):
    """tiles: (x, y, w, h, pixel, zoom) placed on one sheet of width x height."""
    img = [[(255, 255, 255)] * width for _ in range(height)]
    for tx, ty, w, h, pixel, zoom in tiles:
        for y in range(h * zoom):
            for x in range(w * zoom):
                r, g, b, a = pixel(x // zoom, y // zoom)
                bg = 200 if ((x // 4 + y // 4) % 2) else 240
                img[ty + y][tx + x] = tuple(round(c * a / 255 + bg * (1 - a / 255)) for c in (r, g, b))
    w, h = width, height
    raw = bytearray()
    for row in img:
        raw.append(0)
        for px in row:
            raw += bytes(px)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# ---------------------------------------------------------------------------------------------
# The .art reader.

class Source:
    def __init__(self, path):
        self.path = path
        with open(path, encoding="utf-8") as f:
            self.lines = f.read().splitlines()
        self.pos = 0

    def where(self):
        return f"{self.path}:{self.pos}"

    def next_statement(self):
        """The next non-blank, non-comment line split into words, or None at the end."""
        while self.pos < len(self.lines):
            line = self.lines[self.pos].strip()
            self.pos += 1
            if line and not line.startswith(";"):
                try:
                    return shlex.split(line, comments=False, posix=True)
                except ValueError as e:
                    raise ArtError(f"{self.where()}: {e}") from None
        return None

    def grid(self, w, h):
        rows = []
        for _ in range(h):
            if self.pos >= len(self.lines):
                raise ArtError(f"{self.where()}: picture ends early")
            row = self.lines[self.pos].strip()
            self.pos += 1
            if len(row) != w:
                raise ArtError(f"{self.where()}: row of {len(row)} characters, {w} expected")
            rows.append(row)
        return rows


class Art:
    def __init__(self):
        self.colours = {}
        self.fonts = {}
        self.icons = {}  # id -> (canvas w, canvas h, sizes, shapes)
        self.outputs = []  # (file name, bytes, preview: (w, h, pixel) list)

    def numbers(self, words, where):
        try:
            return [float(w) for w in words]
        except ValueError:
            raise ArtError(f"{where}: number expected in {' '.join(words)}") from None

    def ints(self, words, where):
        try:
            return [int(w) for w in words]
        except ValueError:
            raise ArtError(f"{where}: whole number expected in {' '.join(words)}") from None

    def read(self, path):
        src = Source(path)
        while True:
            st = src.next_statement()
            if st is None:
                return
            head = st[0]
            if head == "colors":
                self.read_colours(src)
            elif head == "strip":
                self.read_strip(src, st)
            elif head == "cursor":
                self.read_cursor(src, st)
            elif head == "font":
                self.read_font(src, st)
            elif head == "icon":
                self.read_icon(src, st)
            elif head == "bitmap":
                self.read_bitmap(src, st)
            else:
                raise ArtError(f"{src.where()}: unknown statement {head!r}")

    def expect(self, st, pattern, where):
        """pattern: list of keywords or None for values; returns the values."""
        if len(st) != len(pattern):
            raise ArtError(f"{where}: expected {' '.join(p or '_' for p in pattern)}")
        values = []
        for word, p in zip(st, pattern):
            if p is None:
                values.append(word)
            elif word != p:
                raise ArtError(f"{where}: expected {p!r}, found {word!r}")
        return values

    def read_colours(self, src):
        while True:
            st = src.next_statement()
            if st is None:
                raise ArtError(f"{src.where()}: colors without end")
            if st == ["end"]:
                return
            if len(st) != 2 or len(st[0]) != 1:
                raise ArtError(f"{src.where()}: expected CHARACTER COLOUR")
            value = st[1]
            self.colours[st[0]] = value if value in ("none", "invert") else parse_colour(value, src.where())

    def colour_of(self, ch, where):
        if ch not in self.colours:
            raise ArtError(f"{where}: character {ch!r} has no colour")
        return self.colours[ch]

    def read_strip(self, src, st):
        ident, w, h, mask = self.expect(st, ["strip", None, "cell", None, None, "mask", None], src.where())
        w, h = self.ints([w, h], src.where())
        mask = parse_colour(mask, src.where())[:3]
        pictures = []
        while True:
            st = src.next_statement()
            if st is None:
                raise ArtError(f"{src.where()}: strip without end")
            if st == ["end"]:
                break
            if st[0] != "picture" or len(st) < 2:
                raise ArtError(f"{src.where()}: expected picture KIND label")
            kind = self.ints([st[1]], src.where())[0]
            pictures.append((kind, src.grid(w, h), src.where()))
        kinds = [p[0] for p in pictures]
        if kinds != KIND_STRIP_ORDER:
            raise ArtError(f"{src.where()}: strip {ident} must hold kinds {KIND_STRIP_ORDER}, has {kinds}")
        rows = [[] for _ in range(h)]
        for _, grid, where in pictures:
            for y in range(h):
                for ch in grid[y]:
                    c = self.colour_of(ch, where)
                    if c == "invert":
                        raise ArtError(f"{where}: invert is for cursors")
                    if c == "none":
                        rows[y].append(mask)
                    else:
                        if c[:3] == mask:
                            raise ArtError(f"{where}: {ch!r} is the mask colour")
                        rows[y].append(c[:3])
        total_w = w * len(pictures)
        data = bmp24_bytes(total_w, h, rows)
        preview = (total_w, h, lambda x, y: rows[y][x] + ((0,) if rows[y][x] == mask else (255,)))
        self.outputs.append((f"bitmap_{ident}.bmp", data, [preview]))

    def read_cursor(self, src, st):
        ident, w, h, hx, hy = self.expect(
            st, ["cursor", None, "size", None, None, "hotspot", None, None], src.where())
        w, h, hx, hy = self.ints([w, h, hx, hy], src.where())
        where = src.where()
        grid = src.grid(w, h)
        self.expect(src.next_statement() or [], ["end"], src.where())
        colours = {ch: self.colour_of(ch, where) for row in grid for ch in row}
        data = cursor_bytes(w, h, (hx, hy), grid, colours, where)

        def pixel(x, y):
            c = colours[grid[y][x]]
            if c == "none":
                return (0, 0, 0, 0)
            if c == "invert":
                return (255, 0, 255, 255)
            if (x, y) == (hx, hy):
                return (255, 0, 0, 255)
            return c

        self.outputs.append((f"cursor_{ident}.cur", data, [(w, h, pixel)]))

    def read_font(self, src, st):
        name, w, h = self.expect(st, ["font", None, None, None], src.where())
        w, h = self.ints([w, h], src.where())
        glyphs = {}
        while True:
            st = src.next_statement()
            if st is None:
                raise ArtError(f"{src.where()}: font without end")
            if st == ["end"]:
                break
            if st[0] != "glyph" or len(st) != 2 or len(st[1]) != 1:
                raise ArtError(f"{src.where()}: expected glyph CHARACTER")
            glyphs[st[1]] = src.grid(w, h)
        self.fonts[name] = (w, h, glyphs)

    def read_drawing(self, src):
        shapes = []
        while True:
            st = src.next_statement()
            where = src.where()
            if st is None:
                raise ArtError(f"{where}: drawing without end")
            op, args = st[0], st[1:]
            if op == "end":
                return shapes
            if op == "fill":
                shapes.append(("fill", parse_colour(args[0], where)))
            elif op == "rect" and len(args) == 5:
                shapes.append(Rect(*self.numbers(args[:4], where), parse_colour(args[4], where)))
            elif op == "roundrect" and len(args) == 6:
                shapes.append(RoundRect(*self.numbers(args[:5], where), parse_colour(args[5], where)))
            elif op == "ellipse" and len(args) == 5:
                shapes.append(Ellipse(*self.numbers(args[:4], where), parse_colour(args[4], where)))
            elif op == "ring" and len(args) == 5:
                shapes.append(Ring(*self.numbers(args[:4], where), parse_colour(args[4], where)))
            elif op == "line" and len(args) == 6:
                shapes.append(Line(*self.numbers(args[:5], where), parse_colour(args[5], where)))
            elif op == "polygon" and len(args) >= 7 and len(args) % 2 == 1:
                nums = self.numbers(args[1:], where)
                shapes.append(Polygon(list(zip(nums[0::2], nums[1::2])), parse_colour(args[0], where)))
            elif op == "gradient" and len(args) == 6:
                shapes.append(Gradient(*self.numbers(args[:4], where), parse_colour(args[4], where),
                                       parse_colour(args[5], where)))
            elif op == "text" and len(args) == 6:
                x, y, dot = self.numbers(args[:3], where)
                colour = parse_colour(args[3], where)
                if args[4] not in self.fonts:
                    raise ArtError(f"{where}: unknown font {args[4]!r}")
                fw, fh, glyphs = self.fonts[args[4]]
                for i, ch in enumerate(args[5]):
                    if ch == " ":
                        continue
                    if ch not in glyphs:
                        raise ArtError(f"{where}: font {args[4]} has no {ch!r}")
                    gx = x + i * (fw + 1) * dot
                    for gy, row in enumerate(glyphs[ch]):
                        for cx, c in enumerate(row):
                            if c != ".":
                                shapes.append(Rect(gx + cx * dot, y + gy * dot, dot, dot, colour))
            elif op == "icon" and len(args) == 4:
                ident = args[0]
                if ident not in self.icons:
                    raise ArtError(f"{where}: icon {ident} is not drawn yet")
                cw, ch_, _, icon_shapes = self.icons[ident]
                x, y, size = self.numbers(args[1:], where)
                shapes.append(Placed(icon_shapes, cw, ch_, x, y, size))
            else:
                raise ArtError(f"{where}: bad drawing command {' '.join(st)}")

    @staticmethod
    def render(shapes, w, h, scale_x, scale_y):
        canvas = Canvas(w, h)
        for s in shapes:
            if isinstance(s, tuple) and s[0] == "fill":
                for y in range(h):
                    for x in range(w):
                        canvas.blend(x, y, s[1], 1.0)
            else:
                draw_shapes(canvas, [s], scale_x, scale_y)
        return canvas

    def read_icon(self, src, st):
        if len(st) < 7 or st[2] != "canvas" or st[5] != "sizes":
            raise ArtError(f"{src.where()}: expected icon ID canvas W H sizes S...")
        ident = st[1]
        cw, ch = self.numbers(st[3:5], src.where())
        sizes = self.ints(st[6:], src.where())
        shapes = self.read_drawing(src)
        if any(isinstance(s, tuple) for s in shapes):
            raise ArtError(f"{src.where()}: icons have no fill")
        self.icons[ident] = (cw, ch, sizes, shapes)
        entries, previews = [], []
        for size in sizes:
            canvas = self.render(shapes, size, size, size / cw, size / ch)
            entries.append((size, size, 1, 32, icon_image_bytes(size, canvas)))
            previews.append((size, size, canvas.rgba))
        self.outputs.append((f"icon_{ident}.ico", directory_bytes(1, entries), previews))

    def read_bitmap(self, src, st):
        ident, w, h = self.expect(st, ["bitmap", None, "size", None, None], src.where())
        w, h = self.ints([w, h], src.where())
        canvas = self.render(self.read_drawing(src), w, h, 1.0, 1.0)
        rows = []
        for y in range(h):
            row = []
            for x in range(w):
                r, g, b, a = canvas.rgba(x, y)
                # Opaque result: whatever was left clear is white.
                row.append(tuple(round(c * a / 255 + 255 * (1 - a / 255)) for c in (r, g, b)))
            rows.append(row)
        preview = (w, h, lambda x, y: rows[y][x] + (255,))
        self.outputs.append((f"bitmap_{ident}.bmp", bmp24_bytes(w, h, rows), [preview]))


def write_file(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main(argv):
    parser = argparse.ArgumentParser(description="Builds the program's pictures from .art sources.")
    parser.add_argument("--out", required=True, help="folder for the .bmp, .ico and .cur files")
    parser.add_argument("--preview", help="folder for enlarged PNG previews")
    parser.add_argument("sources", nargs="+", help=".art files, read in order")
    args = parser.parse_args(argv)
    art = Art()
    try:
        for path in args.sources:
            art.read(path)
    except (ArtError, OSError) as e:
        print(f"mkart: {e}", file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    names = set()
    for name, data, previews in art.outputs:
        if name in names:
            print(f"mkart: {name} is drawn twice", file=sys.stderr)
            return 1
        names.add(name)
        write_file(os.path.join(args.out, name), data)
        if args.preview:
            os.makedirs(args.preview, exist_ok=True)
            for i, (w, h, pixel) in enumerate(previews):
                zoom = max(1, min(16, 1280 // max(w, h)))
                base = os.path.splitext(name)[0]
                with open(os.path.join(args.preview, f"{base}_{i}.png"), "wb") as f:
                    f.write(png_bytes(w, h, pixel, zoom))
    if args.preview:
        write_sheet(os.path.join(args.preview, "sheet.png"), art.outputs)
    return 0


def write_sheet(path, outputs):
    """All pictures on one page, at twice their size, in rows of at most 1200 pixels."""
    tiles, x, y, row_h = [], 8, 8, 0
    for _, _, previews in outputs:
        for w, h, pixel in previews:
            zoom = 2 if w * 2 <= 1200 else 1
            if x + w * zoom > 1208:
                x, y, row_h = 8, y + row_h + 8, 0
            tiles.append((x, y, w, h, pixel, zoom))
            x += w * zoom + 8
            row_h = max(row_h, h * zoom)
    with open(path, "wb") as f:
        f.write(png_sheet_bytes(tiles, 1216, y + row_h + 8))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Reads the test pictures with Python's own zlib, independently of the writer.

check_png.py samples PROGRAM FOLDER
    runs PROGRAM FOLDER (kv_png_samples), then decodes every FOLDER/*.png and compares its pixels
    with FOLDER/<same name>.rgb.
check_png.py colour FILE X Y R G B
    decodes FILE and checks that the pixel at X, Y has the colour R, G, B.
Exits 0 when every check holds, 1 with a message otherwise.
"""
import pathlib
import shutil
import struct
import subprocess
import sys
import zlib


def decode(path):
    data = pathlib.Path(path).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: no PNG signature")
    at, chunks = 8, []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError(f"{path}: bad CRC in chunk {kind!r}")
        chunks.append((kind, body))
        at += 12 + length
    if chunks[0][0] != b"IHDR" or chunks[-1][0] != b"IEND":
        raise ValueError(f"{path}: chunks {[k for k, _ in chunks]}")
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if (depth, colour, interlace) != (8, 2, 0):
        raise ValueError(f"{path}: not 8-bit RGB without interlace")
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    stride = width * 3
    if len(raw) != height * (stride + 1):
        raise ValueError(f"{path}: {len(raw)} bytes of rows for {width}x{height}")
    pixels, above = bytearray(), bytearray(stride)
    for y in range(height):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - 3] if i >= 3 else 0
            up, corner = above[i], (above[i - 3] if i >= 3 else 0)
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
            elif kind != 0:
                raise ValueError(f"{path}: filter {kind} in row {y}")
        pixels += row
        above = row
    return width, height, bytes(pixels)


def samples(program, folder):
    folder = pathlib.Path(folder)
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    subprocess.run([program, str(folder)], check=True)
    pictures = sorted(folder.glob("*.png"))
    if not pictures:
        raise ValueError(f"{program} wrote no pictures")
    for picture in pictures:
        width, height, pixels = decode(picture)
        expected = picture.with_suffix(".rgb").read_bytes()
        if pixels != expected:
            first = next(i for i in range(min(len(pixels), len(expected))) if pixels[i] != expected[i]) \
                if len(pixels) == len(expected) else None
            raise ValueError(f"{picture.name}: {width}x{height} decodes to other pixels (first at byte {first})")
        raw_size = width * height * 3
        print(f"{picture.name}: {width}x{height}, {picture.stat().st_size} bytes for {raw_size} of pixels")


def colour(path, x, y, r, g, b):
    width, height, pixels = decode(path)
    if not (0 <= x < width and 0 <= y < height):
        raise ValueError(f"{path}: {x},{y} lies outside {width}x{height}")
    at = (y * width + x) * 3
    seen = tuple(pixels[at:at + 3])
    if seen != (r, g, b):
        raise ValueError(f"{path}: pixel {x},{y} is {seen}, not {(r, g, b)}")
    print(f"{path}: {width}x{height}, pixel {x},{y} is {seen}")


def main(argv):
    try:
        if len(argv) == 3 and argv[0] == "samples":
            samples(argv[1], argv[2])
        elif len(argv) == 7 and argv[0] == "colour":
            colour(argv[1], *map(int, argv[2:]))
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except (ValueError, OSError, zlib.error, subprocess.CalledProcessError) as error:
        print(f"check_png: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Writes install/IconArchiveLumarel.zip: simple 32x32 executable icons (ICO files holding a PNG) for
the session replay. The icons are plain coloured tiles with a white letter drawn from a 5x7 pattern."""
import struct
import sys
import zipfile
import zlib
from pathlib import Path

LETTERS = {
    'W': ["10001", "10001", "10001", "10101", "10101", "11011", "10001"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'C': ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'F': ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
}
ICONS = [  # executable name, tile colour, letter
    ("winword.exe", (0x2B, 0x57, 0x9A), 'W'),
    ("excel.exe", (0x21, 0x73, 0x46), 'E'),
    ("chrome.exe", (0xDB, 0x44, 0x37), 'C'),
    ("notepad.exe", (0x4A, 0x4A, 0x4A), 'N'),
    ("firefox", (0xE6, 0x60, 0x00), 'F'),
    ("gnome-terminal", (0x30, 0x0A, 0x24), 'T'),
]


def png(width, height, pixels):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon(colour, letter):
    size = 32
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            inside = 2 <= x < 30 and 2 <= y < 30 and not ((x in (2, 29)) and (y in (2, 29)))
            row.append(colour + (255,) if inside else (0, 0, 0, 0))
        pixels.append(row)
    pattern = LETTERS[letter]
    for py, line in enumerate(pattern):  # each pattern cell is 3x3 pixels, centred
        for px, bit in enumerate(line):
            if bit == "1":
                for dy in range(3):
                    for dx in range(3):
                        pixels[6 + py * 3 + dy][9 + px * 3 + dx] = (255, 255, 255, 255)
    data = png(size, size, pixels)
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), 6 + 16)
    return header + entry + data


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "install" /
               "IconArchiveLumarel.zip")
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, colour, letter in ICONS:
            info = zipfile.ZipInfo(f"icons/{name}.ico", date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, icon(colour, letter))
    print(out)


if __name__ == "__main__":
    main()

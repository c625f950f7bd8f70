#!/usr/bin/env python3
"""make_demo_exe.py: writes the demo installer's program, demo/DEMO.EXE.

A 16-bit Windows executable (MZ, then NE) that carries resources and no
code: an icon (a 32 x 32 notepad page in 16 colours, with its mask), which
Program Manager's menu entries show, and a version resource. Its DOS stub
prints "This program requires Microsoft Windows." as every Windows program's
does. The program cannot run (it has no code segment): it stands for the
program an installer brings, so that the installer has a real Windows
executable to install, start and take an icon from.

Run it from anywhere: python3 examples/make_demo_exe.py
"""
import os
import struct

NE_OFFSET = 0x80
ALIGN_SHIFT = 4                     # resources start on 16-byte boundaries
RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
SIDE = 32

# The 16 colours of the icon, as (red, green, blue): the standard VGA set.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, RED, GREY, BLUE, WHITE = 0, 9, 8, 12, 15
CLEAR = None                        # outside the page: transparent


def draw():
    """The notepad page as rows of colour indexes (top row first)."""
    rows = [[CLEAR] * SIDE for _ in range(SIDE)]
    left, right, top, bottom = 5, 26, 3, 30
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            edge = x in (left, right) or y in (top, bottom)
            rows[y][x] = BLACK if edge else WHITE
    for y in range(top + 6, bottom - 1, 3):      # ruled lines
        for x in range(left + 2, right - 1):
            rows[y][x] = BLUE
    for y in range(top + 1, bottom):             # the margin
        rows[y][left + 4] = RED
    for x in range(left + 3, right - 1, 4):      # the spiral binding
        for y in (top - 2, top - 1, top):
            rows[y][x] = GREY
    return rows


def icon_image(rows):
    """The RT_ICON resource: BITMAPINFOHEADER, palette, XOR bits, AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, SIDE, 2 * SIDE, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):                   # DIB rows run bottom up
        for x in range(0, SIDE, 2):
            a = row[x] if row[x] is not None else 0
            b = row[x + 1] if row[x + 1] is not None else 0
            xor.append(a << 4 | b)
        bits = 0
        for x in range(SIDE):
            bits = bits << 1 | (1 if row[x] is None else 0)
        mask += bits.to_bytes(SIDE // 8, "big")
    return header + palette + bytes(xor) + bytes(mask)


def group_icon(image):
    """The RT_GROUP_ICON resource listing the one image, RT_ICON id 1."""
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHIH", SIDE, SIDE, 16, 0, 1, 4, len(image), 1)


def version_resource():
    """A 16-bit VS_VERSION_INFO: file version 1.0.0.0, an application."""
    def block(key, value, children=b""):
        body = key.encode("ascii") + b"\0"
        body += b"\0" * (-(4 + len(body)) % 4)
        body += value + b"\0" * (-len(value) % 4) + children
        return struct.pack("<HH", 4 + len(body), len(value)) + body

    fixed = struct.pack("<13I", 0xFEEF04BD, 0x00010000, 0x00010000, 0, 0x00010000, 0, 0x3F, 0,
                        0x00000001, 1, 0, 0, 0)
    strings = block("StringFileInfo", b"", block("040904E4", b"", block("FileVersion", b"1.0\0")
                                                 + block("FileDescription", b"Demo Notepad\0")))
    translation = block("VarFileInfo", b"", block("Translation", struct.pack("<HH", 0x0409, 1252)))
    return block("VS_VERSION_INFO", fixed, strings + translation)


def pascal(text):
    return bytes([len(text)]) + text.encode("ascii")


def build():
    image = icon_image(draw())
    resources = [(RT_GROUP_ICON, 1, group_icon(image)), (RT_ICON, 1, image), (RT_VERSION, 1, version_resource())]

    # The tables behind the 64-byte NE header, offsets relative to it.
    table_at = 0x40
    table_size = 2 + len(resources) * (8 + 12) + 2
    resident = pascal("DEMO") + b"\0\0" + b"\0"
    resident_at = table_at + table_size
    modref_at = resident_at + len(resident)      # no module references
    imported_at = modref_at                      # no imported names
    entry = b"\0"                                # an empty entry table
    entry_at = imported_at + 1
    nonresident = pascal("Demo Notepad") + b"\0\0" + b"\0"
    nonresident_at = NE_OFFSET + entry_at + len(entry)   # from the file start
    data_at = nonresident_at + len(nonresident)

    unit = 1 << ALIGN_SHIFT
    placed = []
    at = data_at
    for kind, ident, data in resources:
        at = (at + unit - 1) // unit * unit
        placed.append((kind, ident, at, data))
        at += len(data)
    size = (at + unit - 1) // unit * unit

    table = struct.pack("<H", ALIGN_SHIFT)
    for kind, ident, offset, data in placed:
        length = (len(data) + unit - 1) // unit
        table += struct.pack("<HHI", 0x8000 | kind, 1, 0)
        table += struct.pack("<HHHHHH", offset >> ALIGN_SHIFT, length, 0x1C30, 0x8000 | ident, 0, 0)
    table += b"\0\0"

    ne = struct.pack("<2sBBHHI", b"NE", 5, 10, entry_at, len(entry), 0)
    ne += struct.pack("<HHHHIIHHH", 0x0302, 0, 0, 0, 0, 0, 0, 0, len(nonresident))
    ne += struct.pack("<HHHHHI", table_at, table_at, resident_at, modref_at, imported_at, nonresident_at)
    ne += struct.pack("<HHHBBHHHH", 0, ALIGN_SHIFT, len(resources), 2, 0, 0, 0, 0, 0x030A)
    assert len(ne) == 0x40

    message = b"This program requires Microsoft Windows.\r\n$"
    stub = bytes([0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21]) + message
    pages = (NE_OFFSET + 511) // 512
    mz = struct.pack("<2sHHHHHHHHHHHHH", b"MZ", NE_OFFSET % 512, pages, 0, 4, 0, 0xFFFF, 0, 0xB8, 0, 0, 0, 0x40, 0)
    mz += b"\0" * (0x3C - len(mz)) + struct.pack("<I", NE_OFFSET)
    out = bytearray(mz + stub)
    out += b"\0" * (NE_OFFSET - len(out))
    out += ne + table + resident + entry + nonresident
    for kind, ident, offset, data in placed:
        out += b"\0" * (offset - len(out))
        out += data
    out += b"\0" * (size - len(out))
    return bytes(out)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "demo", "DEMO.EXE"), "wb") as f:
        f.write(build())

"""independent_packer.py: installers written from the archive and script
format alone, without install16-pack, so that install16-list is tested on
archives it did not make itself.

Members are raw Deflate streams from three compressors: zlib (Python's own
module), zopfli (the zopfli program, --deflate) and libdeflate (the shared
library, through ctypes).

Archive: a u32 length, the compressed script, then the members. Script: a
header of 13 bytes (flags u8, space_required u32, progress_total u32,
volume_size u32), the window title and the status text, then the records.
All numbers little-endian, strings zero-terminated.
"""

import ctypes
import os
import struct
import subprocess
import tempfile
import zlib

OP_FILE_COPY = 0
OP_PROMPT = 2
OP_MESSAGE = 3
OP_SHOW_BITMAP = 6
OP_END_BLOCK = 8

PROMPT_DIRECTORY = 0x01
COPY_IF_ABSENT = 0x08
MESSAGE_YES_NO = 3


def deflate_zlib(data, level=9):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def deflate_zopfli(data):
    with tempfile.NamedTemporaryFile(delete=False) as f:
        f.write(data)
        name = f.name
    try:
        return subprocess.run(["zopfli", "--deflate", "-c", name], check=True, stdout=subprocess.PIPE).stdout
    finally:
        os.unlink(name)


def deflate_libdeflate(data, level=12):
    lib = ctypes.CDLL("libdeflate.so.0")
    lib.libdeflate_alloc_compressor.restype = ctypes.c_void_p
    lib.libdeflate_deflate_compress_bound.restype = ctypes.c_size_t
    lib.libdeflate_deflate_compress_bound.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
    lib.libdeflate_deflate_compress.restype = ctypes.c_size_t
    lib.libdeflate_deflate_compress.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                                ctypes.c_void_p, ctypes.c_size_t]
    lib.libdeflate_free_compressor.argtypes = [ctypes.c_void_p]
    compressor = lib.libdeflate_alloc_compressor(level)
    bound = lib.libdeflate_deflate_compress_bound(compressor, len(data))
    out = ctypes.create_string_buffer(bound)
    n = lib.libdeflate_deflate_compress(compressor, data, len(data), out, bound)
    lib.libdeflate_free_compressor(compressor)
    if n == 0:
        raise RuntimeError("libdeflate could not compress")
    return out.raw[:n]


COMPRESSORS = {"zlib": deflate_zlib, "zopfli": deflate_zopfli, "libdeflate": deflate_libdeflate}


def dos_date(year, month, day):
    return (year - 1980) * 512 + month * 32 + day


def dos_time(hour, minute, second):
    return hour * 2048 + minute * 32 + second // 2


def text(s):
    return s.encode("cp1252") + b"\0"


def bmp_file(width, height, bpp=8, colours=16):
    """A bottom-up BI_RGB BMP whose header says what it holds."""
    stride = (width * bpp + 31) // 32 * 4
    bits = bytes((i * 7 + 3) % colours for i in range(stride * height))
    table = b"".join(bytes((i * 16 % 256, 255 - i * 8, i * 3, 0)) for i in range(colours))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, 0, len(bits), 2835, 2835, colours, 0)
    offset = 14 + len(info) + len(table)
    header = b"BM" + struct.pack("<IHHI", offset + len(bits), 0, 0, offset)
    return header + info + table + bits


def bitmap_block(bmp):
    """The bitmap block of a BMP file: width, height, bits_offset (from the
    info header on), colour count, then the file from its info header on."""
    width, height = struct.unpack_from("<ii", bmp, 18)
    colours = struct.unpack_from("<I", bmp, 46)[0]
    bits_offset = struct.unpack_from("<I", bmp, 10)[0] - 14
    return struct.pack("<HHIH", width, height, bits_offset, colours) + bmp[14:]


class File:
    def __init__(self, dest, data, compressor, date, time, flags=0, description=""):
        self.dest, self.data, self.compressor = dest, data, compressor
        self.date, self.time, self.flags, self.description = date, time, flags, description


class Bitmap:
    def __init__(self, bmp, x=0, y=0, flags=0, compressor="zlib"):
        self.bmp, self.x, self.y, self.flags, self.compressor = bmp, x, y, flags, compressor


class Prompt:
    def __init__(self, macro, default, flags=PROMPT_DIRECTORY):
        self.macro, self.default, self.flags = macro, default, flags


class Message:
    def __init__(self, caption, body, flags=MESSAGE_YES_NO):
        self.caption, self.body, self.flags = caption, body, flags


class EndBlock:
    pass


def build_installer(stub, items, title="Independent Setup", status="Made without install16-pack"):
    """The stub's bytes followed by the archive of the items, in order."""
    members = []
    for item in items:
        if isinstance(item, File):
            members.append(COMPRESSORS[item.compressor](item.data))
        elif isinstance(item, Bitmap):
            members.append(COMPRESSORS[item.compressor](bitmap_block(item.bmp)))
    data = b"".join(members)

    def script(progress_total):
        out = bytes([0]) + struct.pack("<III", 0, progress_total, 0) + text(title) + text(status)
        at = 0
        member = iter(members)
        for item in items:
            if isinstance(item, File):
                m = next(member)
                out += bytes([OP_FILE_COPY, item.flags]) + struct.pack("<IIHH", at, at + len(m), item.date, item.time)
                out += text(item.dest) + text(item.description)
                at += len(m)
            elif isinstance(item, Bitmap):
                m = next(member)
                out += bytes([OP_SHOW_BITMAP, item.flags]) + struct.pack("<HHII", item.x, item.y, at, at + len(m))
                at += len(m)
            elif isinstance(item, Prompt):
                out += bytes([OP_PROMPT, item.flags]) + text("Directory:") + text(item.default) + text(item.macro)
                out += text("Setup") + text("")
            elif isinstance(item, Message):
                out += bytes([OP_MESSAGE, item.flags]) + text(item.caption) + text(item.body)
            elif isinstance(item, EndBlock):
                out += bytes([OP_END_BLOCK])
        return out

    # The progress total is the length of the whole installer, which the
    # compressed script is part of: compress again until it holds still.
    total = 0
    for _ in range(16):
        packed = deflate_zlib(script(total))
        length = len(stub) + 4 + len(packed) + len(data)
        if length == total:
            break
        total = length
    return stub + struct.pack("<I", len(packed)) + packed + data

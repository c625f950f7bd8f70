"""independent_packer.py: installers written from the archive and script
format alone, without install16-pack, so that install16-list is tested on
archives it did not make itself, and so that installers run by the real stub
can be made with records the packer would refuse.

Members are raw Deflate streams from three compressors: zlib (Python's own
module), zopfli (the zopfli program, --deflate) and libdeflate (the shared
library, through ctypes).

Archive: a u32 length, the compressed script, then the members. Script: a
header of 13 bytes (flags u8, space_required u32, progress_total u32,
volume_size u32), the window title and the status text, then the records.
All numbers little-endian, strings zero-terminated. An installer on several
volumes is cut into volume_size pieces: the program file, then NAME.W02,
NAME.W03 and so on. A stub that holds the archive offset marker gets its
field set to where the archive begins.

ne_image() writes a 16-bit Windows DLL (MZ and NE headers, a resource table)
whose version resource carries the version, type, language and code page
asked for, as the version-checked installs compare them.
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
OP_PROGMAN_COMMAND = 4
OP_EDIT_INI = 5
OP_SHOW_BITMAP = 6
OP_RUN_PROGRAM = 7
OP_END_BLOCK = 8
OP_CALL_DLL = 9
OP_ADD_REGDB = 10
OP_DELETE_FILE = 11
OP_PROGMAN_OPEN = 12
OP_PROGMAN_CLOSE = 13

PROMPT_DIRECTORY = 0x01
PROMPT_BACKUP_DIR = 0x02
PROMPT_CONFIRM_EXISTING = 0x04
COPY_VERSION_CHECK = 0x01
COPY_UNUSED_BIT1 = 0x02
COPY_IN_TEST_MODE = 0x04
COPY_IF_ABSENT = 0x08
MESSAGE_YES_NO = 3

ARCHIVE_OFFSET_MARKER = b"INSTALL16AOF"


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


class Record:
    """Any other record: its opcode, the rest of its fixed part and its
    strings."""

    def __init__(self, opcode, fixed=b"", strings=()):
        self.opcode, self.fixed, self.strings = opcode, fixed, list(strings)


def progman_command(command):
    return Record(OP_PROGMAN_COMMAND, b"", [command])


def edit_ini(file, section, entries):
    return Record(OP_EDIT_INI, b"", [file, section, entries])


def run_program(program, arguments, flags=0):
    return Record(OP_RUN_PROGRAM, bytes([flags]), [program, arguments])


def call_dll(dll, function, argument, flags=0):
    return Record(OP_CALL_DLL, bytes([flags]), [dll, function, argument])


def add_regdb(key, value):
    return Record(OP_ADD_REGDB, b"", [key, value])


def delete_file(path, flags=0):
    return Record(OP_DELETE_FILE, bytes([flags]), [path])


def progman_open():
    return Record(OP_PROGMAN_OPEN)


def progman_close():
    return Record(OP_PROGMAN_CLOSE)


def with_field(stub):
    """The stub with its archive offset field (behind the marker) set to
    where the archive begins: its own end."""
    at = stub.find(ARCHIVE_OFFSET_MARKER)
    if at < 0:
        return stub
    field = at + len(ARCHIVE_OFFSET_MARKER)
    return stub[:field] + struct.pack("<I", len(stub)) + stub[field + 4:]


def build_volumes(stub, items, title="Independent Setup", status="Made without install16-pack", header_flags=0,
                  volume_spare=None):
    """The program file and its volume files: the stub (its field set when
    it has one) followed by the archive of the items, in order. With
    volume_spare, the program file holds the stub, the script and that many
    bytes of members, and every further volume is as long as the program
    file (the last one shorter)."""
    stub = with_field(stub)
    members = []
    for item in items:
        if isinstance(item, File):
            members.append(COMPRESSORS[item.compressor](item.data))
        elif isinstance(item, Bitmap):
            members.append(COMPRESSORS[item.compressor](bitmap_block(item.bmp)))
    data = b"".join(members)

    def script(progress_total, volume_size):
        out = bytes([header_flags]) + struct.pack("<III", 0, progress_total, volume_size) + text(title)
        out += text(status)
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
            elif isinstance(item, Record):
                out += bytes([item.opcode]) + item.fixed + b"".join(text(s) for s in item.strings)
        return out

    # The progress total is the length of the whole installer and the volume
    # size the program file's, both part of the compressed script they
    # measure. For a script length L, compress with the totals L gives;
    # where the compressed script does not come out at L, take the longest
    # length seen and pad the script to it with zero bytes behind its final
    # block, as the stub reads no further than that block.
    def totals(length):
        return (len(stub) + 4 + length + len(data),
                0 if volume_spare is None else len(stub) + 4 + length + volume_spare)

    length = 0
    seen = 0
    for _ in range(16):
        packed = deflate_zlib(script(*totals(length)))
        if len(packed) == length:
            break
        seen = max(seen, len(packed))
        length = len(packed)
    else:
        length = seen
        while True:
            packed = deflate_zlib(script(*totals(length)))
            if len(packed) <= length:
                packed += bytes(length - len(packed))
                break
            length = len(packed)
    volume_size = totals(length)[1]
    whole = stub + struct.pack("<I", len(packed)) + packed + data
    if not volume_size or len(whole) <= volume_size:
        return [whole]
    return [whole[i:i + volume_size] for i in range(0, len(whole), volume_size)]


def build_installer(stub, items, title="Independent Setup", status="Made without install16-pack"):
    """The stub's bytes followed by the archive of the items, in order."""
    return build_volumes(stub, items, title, status)[0]


def write_volumes(path, volumes):
    """Writes the program file at path and its volume files beside it."""
    with open(path, "wb") as f:
        f.write(volumes[0])
    os.chmod(path, 0o755)
    for k, volume in enumerate(volumes[1:], start=2):
        with open(path[:-3] + "W%02d" % k, "wb") as f:
            f.write(volume)


# ---- 16-bit DLLs with a version resource -------------------------------------

def _version_node(key, value=b"", children=()):
    """One block of a 16-bit version resource: length, value length, the
    key in ANSI, padded to four bytes, the value, the children."""
    head = struct.pack("<HH", 0, len(value)) + key.encode() + b"\0"
    head += b"\0" * (-len(head) % 4)
    body = head + value
    for child in children:
        body += b"\0" * (-len(body) % 4) + child
    return struct.pack("<H", len(body)) + body[2:]


def version_resource16(version_ms, version_ls, file_type=2, language=0x0409, code_page=1252):
    fixed = struct.pack("<13I", 0xFEEF04BD, 0x00010000, version_ms, version_ls, version_ms, version_ls, 0x3F, 0, 1,
                        file_type, 0, 0, 0)
    translation = _version_node("Translation", struct.pack("<HH", language, code_page))
    return _version_node("VS_VERSION_INFO", fixed, [_version_node("VarFileInfo", b"", [translation])])


def ne_image(version_ms, version_ls, file_type=2, language=0x0409, code_page=1252, padding=b""):
    """A 16-bit DLL whose only resource is its version: an MZ header that
    points at an NE header, whose resource table lists one RT_VERSION
    resource. padding (any bytes) follows, so that files differ."""
    block = version_resource16(version_ms, version_ls, file_type, language, code_page)
    ne = 0x40
    table = ne + 0x40
    table_size = 2 + 8 + 12 + 2
    names = table + table_size
    shift = 4
    data_at = (names + 8 + 15) // 16 * 16
    out = bytearray(data_at)
    out[0:2] = b"MZ"
    struct.pack_into("<H", out, 0x18, 0x40)
    struct.pack_into("<I", out, 0x3C, ne)
    out[ne:ne + 2] = b"NE"
    struct.pack_into("<H", out, ne + 0x24, table - ne)
    struct.pack_into("<H", out, ne + 0x26, names - ne)
    struct.pack_into("<HHHI", out, table, shift, 0x8000 | 16, 1, 0)
    struct.pack_into("<HHHHI", out, table + 10, data_at >> shift, (len(block) + 15) >> shift, 0x0030, 0x8001, 0)
    struct.pack_into("<H", out, table + 22, 0)
    out[names:names + 6] = b"\x04TEST\0"
    out += block + b"\0" * (-len(block) % 16) + padding
    return bytes(out)

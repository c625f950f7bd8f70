/*
 * archive_layout.cpp: an archive judged at one offset of a program file.
 *
 * The script is decoded through the installer's own decoder, its output
 * going to walk_bytes instead of a file, so that the header and records
 * are walked as they come and a candidate that is no script stops the
 * decoder (through cancel_requested) as soon as its bytes show it. Each
 * member a record names is looked at in the file right then: the walk runs
 * inside the decoder's writes, between its reads of the same file, so it
 * seeks back to where the decoder's reads stand when it is done.
 *
 * Format notes: the length field is followed by the compressed script,
 * whose stream may end before the length it was given, the rest being zero
 * bytes (a packer's padding); the data area follows, the members one
 * behind the other. Text, code and runs of zeros decode as short scripts
 * surprisingly often, so no single test tells an archive: only the whole
 * layout does.
 */
#include "archive_layout.h"

#include <cstring>

#include "archive_stream.h"
#include "deflate_decoder.h"
#include "installer_state.h"
#include "script_format.h"

/* Bytes read at a time when looking for the padding's end. */
#define PADDING_CHUNK 4096
/* The longest fixed part of a record (OP_FILE_COPY, OP_SHOW_BITMAP). */
#define RECORD_FIXED_MAX 14

/* Whether the code-length code of a dynamic block that begins at s (with
 * `seen` bytes of it there) is one the decoder takes: lengths that neither
 * over-subscribe nor leave codes free (except a single one-bit code). */
static bool code_length_code_holds(const uint8_t *s, uint32_t seen)
{
    unsigned count = ((s[1] >> 5) | ((s[2] & 1) << 3)) + 4; /* HCLEN + 4, after 13 bits */
    unsigned bits_needed = 17 + 3 * count;
    if (seen * 8 < bits_needed)
        return true; /* not all there to be judged */
    unsigned lengths[8] = {0}; /* codes of each length; which symbol has which does not matter */
    for (unsigned i = 0, bit = 17; i < count; i++, bit += 3) {
        unsigned value = 0;
        for (unsigned k = 0; k < 3; k++)
            value |= ((s[(bit + k) / 8] >> ((bit + k) % 8)) & 1u) << k;
        lengths[value]++;
    }
    int left = 1, longest = 0;
    for (int len = 1; len <= 7; len++) {
        left = left * 2 - (int)lengths[len];
        if (left < 0)
            return false; /* over-subscribed */
        if (lengths[len])
            longest = len;
    }
    return longest != 0 && (left == 0 || longest == 1);
}

BOOL could_begin_deflate(const uint8_t *s, uint32_t seen, uint32_t length)
{
    if (length < MIN_DEFLATE_LENGTH)
        return FALSE;
    if (seen == 0)
        return TRUE;
    switch ((s[0] >> 1) & 3) {
    case 0: /* stored: LEN, then its complement, then LEN bytes */
        if (length < 5)
            return FALSE;
        if (seen < 5)
            return TRUE;
        return (uint16_t)~get_u16(s + 1) == get_u16(s + 3) && 5u + get_u16(s + 1) <= length;
    case 2: /* dynamic: HLIT and HDIST in five bits each, then the code-length code */
        if (((s[0] >> 3) & 31) > 29)
            return FALSE;
        if (seen < 2)
            return TRUE;
        if ((s[1] & 31) > 29)
            return FALSE;
        return seen < 3 || code_length_code_holds(s, seen);
    case 3:
        return FALSE;
    }
    return TRUE;
}

/* Where the walk is in the script. */
#define WALK_HEADER 0      /* the header's fixed bytes */
#define WALK_TITLE 1
#define WALK_STATUS 2
#define WALK_RECORDS 3
#define WALK_ENDED 4       /* OP_END_SCRIPT: what follows is never read */

/* One walk at a time, over the candidate being examined. */
static struct {
    HFILE file;
    uint32_t file_size;
    uint32_t data_area;        /* file position of the data area */
    bool failed;               /* the bytes are no script of this layout */
    uint32_t output;           /* script bytes decoded */
    uint32_t decoded;          /* script bytes walked */
    int part;                  /* WALK_ */
    uint32_t volume_size;      /* the header's */
    uint32_t status_length;
    bool in_record;            /* inside a record, its opcode taken */
    uint8_t record[RECORD_FIXED_MAX];
    unsigned fixed_length, record_fill, strings_left;
    uint32_t record_length;    /* bytes of the record so far */
    uint32_t next_member;      /* data offset the next member must begin at */
    uint32_t members;
} walk;

/* Whether members may lie beyond the program file: it is a whole volume of
 * an archive that goes on in volume files. */
static bool spans_volumes(void) { return walk.volume_size != 0 && walk.file_size == walk.volume_size; }

/* Reads up to count bytes at `position` of the walked file into `bytes`,
 * keeping the file's position as it was (the decoder reads from it).
 * Returns how many were read. */
static uint32_t peek_file(uint32_t position, uint8_t *bytes, uint32_t count)
{
    LONG kept = _llseek(walk.file, 0, FILE_CURRENT);
    uint32_t n = 0;
    if (_llseek(walk.file, (LONG)position, FILE_BEGIN) == (LONG)position) {
        UINT got = _lread(walk.file, bytes, (UINT)count);
        if (got != (UINT)HFILE_ERROR && got <= count)
            n = got;
    }
    if (kept >= 0)
        _llseek(walk.file, kept, FILE_BEGIN);
    return n;
}

/* A member named by a record: it must begin where the one before it ended
 * and look like the start of a Deflate stream. */
static void take_member(uint32_t start, uint32_t end)
{
    if (start != walk.next_member || end < start) {
        walk.failed = true;
        return;
    }
    walk.next_member = end;
    walk.members++;
    uint64_t at = (uint64_t)walk.data_area + start;
    if (!spans_volumes() && (uint64_t)walk.data_area + end > walk.file_size) {
        walk.failed = true;
        return;
    }
    uint32_t length = end - start;
    uint8_t bytes[DEFLATE_START_BYTES];
    uint32_t wanted = length < DEFLATE_START_BYTES ? length : DEFLATE_START_BYTES;
    uint32_t seen = at + wanted <= walk.file_size ? peek_file((uint32_t)at, bytes, wanted) : 0;
    if (seen < wanted && !spans_volumes()) {
        walk.failed = true; /* not there to be read */
        return;
    }
    if (!could_begin_deflate(bytes, seen, length))
        walk.failed = true;
}

static void end_record(void)
{
    walk.in_record = false;
    int opcode = walk.record[0];
    if (opcode == OP_FILE_COPY)
        take_member(get_u32(walk.record + FC_DATA_START), get_u32(walk.record + FC_DATA_END));
    else if (opcode == OP_SHOW_BITMAP)
        take_member(get_u32(walk.record + BM_DATA_START), get_u32(walk.record + BM_DATA_END));
}

static bool is_record_kind(int opcode)
{
    return opcode >= 0 && opcode < OPCODE_TABLE_SIZE && opcode_fixed_length[opcode] != 0;
}

/* One byte of a record: its opcode, its fixed part, its strings. */
static void walk_record_byte(uint8_t b)
{
    if (!walk.in_record) {
        if (b == OP_END_SCRIPT) {
            walk.part = WALK_ENDED;
            return;
        }
        if (!is_record_kind(b)) {
            walk.failed = true;
            return;
        }
        walk.in_record = true;
        walk.fixed_length = opcode_fixed_length[b];
        walk.strings_left = opcode_string_count[b];
        walk.record_fill = 0;
        walk.record_length = 0;
    }
    if (++walk.record_length > SCRIPT_MAX_RECORD) {
        walk.failed = true;
        return;
    }
    if (walk.record_fill < walk.fixed_length) {
        walk.record[walk.record_fill++] = b;
        if (walk.record_fill == walk.fixed_length && walk.strings_left == 0)
            end_record();
        return;
    }
    if (b == 0 && --walk.strings_left == 0)
        end_record();
}

static void walk_byte(uint8_t b)
{
    switch (walk.part) {
    case WALK_HEADER:
        walk.record[walk.decoded] = b;
        if (walk.decoded + 1 == HDR_FIXED_LENGTH) {
            walk.volume_size = get_u32(walk.record + HDR_VOLUME_SIZE);
            if (walk.volume_size != 0 && walk.file_size > walk.volume_size)
                walk.failed = true; /* no volume is longer than the volume size */
            walk.part = WALK_TITLE;
        }
        break;
    case WALK_TITLE:
        if (b == 0)
            walk.part = WALK_STATUS;
        break;
    case WALK_STATUS:
        if (b != 0) {
            if (++walk.status_length > HDR_STATUS_MAX)
                walk.failed = true;
            break;
        }
        /* The header must lie within the script buffer's first fill. */
        if (walk.decoded + 1 > SCRIPT_BUFFER_SIZE)
            walk.failed = true;
        walk.part = WALK_RECORDS;
        break;
    case WALK_RECORDS:
        walk_record_byte(b);
        break;
    }
    walk.decoded++;
}

/* The decoder's output: walked, and for a candidate that shows itself to
 * be no script, the decoder is stopped at its next byte. */
static void walk_bytes(const uint8_t *bytes, uint16_t count)
{
    walk.output += count;
    for (uint16_t i = 0; i < count && !walk.failed && walk.part != WALK_ENDED; i++)
        walk_byte(bytes[i]);
    if (walk.failed)
        cancel_requested = 1;
}

/* Whether the bytes of the file from `from` up to `to` are all zero. */
static bool zero_bytes(HFILE file, uint32_t from, uint32_t to)
{
    uint8_t chunk[PADDING_CHUNK];
    if (from >= to)
        return true;
    if (_llseek(file, (LONG)from, FILE_BEGIN) != (LONG)from)
        return false;
    while (from < to) {
        UINT want = to - from < PADDING_CHUNK ? (UINT)(to - from) : (UINT)PADDING_CHUNK;
        UINT got = _lread(file, chunk, want);
        if (got == 0 || got == (UINT)HFILE_ERROR || got > want)
            return false;
        for (UINT i = 0; i < got; i++)
            if (chunk[i] != 0)
                return false;
        from += got;
    }
    return true;
}

/* The archive stream's state that a decode changes, put back afterwards. */
struct KeptStream {
    uint32_t stream_pos, volume_base, member_remaining, volume_size;
    HFILE volume_handle, input_handle, output_handle;
    int16_t cancel_requested, disk_full;
};

static KeptStream keep_stream(void)
{
    return {stream_pos,    volume_base,  member_remaining, volume_size,     volume_handle,
            input_handle, output_handle, cancel_requested, disk_full};
}

static void restore_stream(const KeptStream &k)
{
    stream_pos = k.stream_pos;
    volume_base = k.volume_base;
    member_remaining = k.member_remaining;
    volume_size = k.volume_size;
    volume_handle = k.volume_handle;
    input_handle = k.input_handle;
    output_handle = k.output_handle;
    cancel_requested = k.cancel_requested;
    disk_full = k.disk_full;
    input_index = input_count = 0; /* the chunk buffered now is the candidate's */
    output_sink = nullptr;
}

int examine_archive(HFILE file, uint32_t file_size, uint32_t offset, uint32_t length, int how)
{
    if ((uint64_t)offset + 4 + MIN_DEFLATE_LENGTH > file_size)
        return LAYOUT_NONE;
    uint32_t start = offset + 4;
    if (length > file_size - start)
        return LAYOUT_NONE;

    memset(&walk, 0, sizeof walk);
    walk.file = file;
    walk.file_size = file_size;
    walk.data_area = start + length;

    KeptStream kept = keep_stream();
    volume_size = 0; /* the script lies in the program file */
    volume_handle = file;
    volume_base = 0;
    cancel_requested = 0;
    disk_full = 0;
    bool strict = how == EXAMINE_LAYOUT;
    output_sink = walk_bytes;
    if (!strict)
        walk.part = WALK_ENDED; /* the bytes are only counted */
    position_stream(start);
    int16_t result = decode_member(file, HFILE_ERROR, length);
    bool stopped = cancel_requested != 0;
    /* What the stream filled: the bytes taken, less those still unread in
     * the chunk and those the decoder held without using. */
    uint32_t taken = stream_pos - start - (uint32_t)(input_count - input_index) - decode_unused_input();
    restore_stream(kept);
    if (!strict)
        return result == DECODE_OK && !stopped && walk.output >= HDR_FIXED_LENGTH ? LAYOUT_HOLDS : LAYOUT_NONE;

    if (result != DECODE_OK || stopped || walk.failed)
        return LAYOUT_NONE;
    if (walk.part < WALK_RECORDS || (walk.part == WALK_RECORDS && walk.in_record))
        return LAYOUT_NONE; /* the script ends inside its header or a record */
    if (taken > length || !zero_bytes(file, start + taken, start + length))
        return LAYOUT_NONE; /* the length field is not this stream's length */
    if (walk.members == 0)
        return walk.data_area == file_size ? LAYOUT_WHOLE : LAYOUT_NONE;
    uint64_t end = (uint64_t)walk.data_area + walk.next_member;
    return end >= file_size ? LAYOUT_WHOLE : LAYOUT_HOLDS;
}

/*
 * archive_search.cpp: the archive offset field first, then the search by
 * layout over the candidates archive_search.h names.
 *
 * Most candidates are turned down from a few bytes held in a 32 KB window
 * of the file, before anything is decoded: the script length must fit the
 * file, and the bytes behind it, and those where the data area would
 * begin, must be able to begin Deflate streams. Those left (about one in a
 * hundred in random bytes) are decoded until their script shows itself to
 * be none, which is mostly within its first bytes.
 *
 * The marker is compared with the one in this program's own field, so
 * that the stub holds its bytes exactly once (install16-pack finds the
 * field by them).
 */
#include "archive_search.h"

#include <cstring>

#include "archive_layout.h"
#include "archive_offset.h"
#include "archive_stream.h"
#include "deflate_decoder.h"
#include "script_format.h"

#define SCAN_CHUNK 32768u   /* one _lread: its count is 16 bits */

/* A window of the file, read a chunk at a time. */
static struct {
    HFILE file;
    uint32_t size;
    uint8_t bytes[SCAN_CHUNK];
    uint32_t start, count;     /* file bytes held */
    bool failed;               /* a read failed */
} scan;

/* The file's bytes from `position` on, at least `count` of them when the
 * file has them (count <= SCAN_CHUNK); *available says how many there are. */
static const uint8_t *bytes_at(uint32_t position, uint32_t count, uint32_t *available)
{
    if (position < scan.start || position + count > scan.start + scan.count) {
        scan.start = position;
        scan.count = 0;
        if (_llseek(scan.file, (LONG)position, FILE_BEGIN) == (LONG)position) {
            UINT n = _lread(scan.file, scan.bytes, SCAN_CHUNK);
            if (n == (UINT)HFILE_ERROR)
                scan.failed = true;
            else
                scan.count = n <= SCAN_CHUNK ? n : 0;
        }
    }
    uint32_t held = scan.start + scan.count - position;
    *available = held < count ? held : count;
    return scan.bytes + (position - scan.start);
}

/* The first marker within the search window, with the field behind it. */
static void find_field(ArchiveSearch *search)
{
    char marker[ARCHIVE_OFFSET_MARKER_LENGTH];
    for (int i = 0; i < ARCHIVE_OFFSET_MARKER_LENGTH; i++)
        marker[i] = archive_offset_field.marker[i];
    const uint32_t wanted = ARCHIVE_OFFSET_MARKER_LENGTH + 4;
    uint32_t end = scan.size < SEARCH_WINDOW ? scan.size : SEARCH_WINDOW;
    for (uint32_t at = 0; at + wanted <= scan.size && at < end && !scan.failed;) {
        uint32_t available;
        const uint8_t *p = bytes_at(at, SCAN_CHUNK, &available);
        if (available < wanted)
            break;
        uint32_t last = available - wanted; /* the last start whose field is held */
        for (uint32_t i = 0; i <= last; i++) {
            const void *hit = memchr(p + i, marker[0], last - i + 1);
            if (!hit)
                break;
            i = (uint32_t)((const uint8_t *)hit - p);
            if (memcmp(p + i, marker, ARCHIVE_OFFSET_MARKER_LENGTH) == 0) {
                search->has_field = TRUE;
                search->field_position = at + i + ARCHIVE_OFFSET_MARKER_LENGTH;
                search->field_value = get_u32(p + i + ARCHIVE_OFFSET_MARKER_LENGTH);
                return;
            }
        }
        at += last + 1;
    }
}

/* Whether the field's offset holds a script that decodes: what a stub of
 * this build would run. */
static bool field_leads_to_script(uint32_t a)
{
    uint32_t available;
    const uint8_t *p = bytes_at(a, 4, &available);
    return available == 4 && examine_archive(scan.file, scan.size, a, get_u32(p), EXAMINE_SCRIPT) != LAYOUT_NONE;
}

/* A candidate: turned down from its first bytes when they cannot be an
 * archive's, else examined. Returns a LAYOUT_ verdict. */
static int try_candidate(uint32_t a)
{
    uint32_t available;
    const uint8_t *p = bytes_at(a, 4 + DEFLATE_START_BYTES, &available);
    if (available < 4 + MIN_DEFLATE_LENGTH)
        return LAYOUT_NONE;
    uint32_t length = get_u32(p);
    if (length > scan.size - a - 4 || !could_begin_deflate(p + 4, available - 4, length))
        return LAYOUT_NONE;
    uint32_t data = a + 4 + length;
    if (data < scan.size) {
        /* The first member begins there; its length is not known yet. */
        uint8_t first[DEFLATE_START_BYTES];
        uint32_t seen = 0;
        if (data + DEFLATE_START_BYTES <= scan.start + scan.count && data >= scan.start) {
            memcpy(first, scan.bytes + (data - scan.start), DEFLATE_START_BYTES);
            seen = DEFLATE_START_BYTES;
        } else if (_llseek(scan.file, (LONG)data, FILE_BEGIN) == (LONG)data) {
            UINT n = _lread(scan.file, first, DEFLATE_START_BYTES);
            seen = n <= DEFLATE_START_BYTES ? n : 0;
        }
        if (!could_begin_deflate(first, seen, 0xFFFFFFFFu))
            return LAYOUT_NONE;
    }
    return examine_archive(scan.file, scan.size, a, length, EXAMINE_LAYOUT);
}

/* The search by layout; `skip` was tried already (the field's value).
 * True with *found set when an archive was found. */
static bool search_layout(uint32_t skip, uint32_t *found)
{
    bool have_holding = false;
    uint32_t holding = 0;
    auto take = [&](uint32_t a) {
        int verdict = try_candidate(a);
        if (verdict == LAYOUT_HOLDS && !have_holding) {
            have_holding = true;
            holding = a;
        }
        return verdict == LAYOUT_WHOLE;
    };
    if (skip != ARCHIVE_OFFSET_DEFAULT && ARCHIVE_OFFSET_DEFAULT < scan.size && take(ARCHIVE_OFFSET_DEFAULT)) {
        *found = ARCHIVE_OFFSET_DEFAULT;
        return true;
    }
    uint32_t window = scan.size < SEARCH_WINDOW ? scan.size : SEARCH_WINDOW;
    for (uint32_t a = 0; a < window && !scan.failed; a += SEARCH_ALIGNMENT) {
        if (a != skip && take(a)) {
            *found = a;
            return true;
        }
    }
    uint32_t every = scan.size < SEARCH_EVERY_OFFSET ? scan.size : SEARCH_EVERY_OFFSET;
    for (uint32_t a = 0; a < every && !scan.failed; a++) {
        if (a % SEARCH_ALIGNMENT == 0 || a == ARCHIVE_OFFSET_DEFAULT || a == skip)
            continue;
        if (take(a)) {
            *found = a;
            return true;
        }
    }
    *found = holding;
    return have_holding;
}

int find_archive(HFILE file, ArchiveSearch *search)
{
    memset(search, 0, sizeof *search);
    LONG end = _llseek(file, 0, FILE_END);
    if (end < 0)
        return NO_ARCHIVE_UNREADABLE;
    if (end == 0)
        return NO_ARCHIVE_EMPTY;
    scan.file = file;
    scan.size = (uint32_t)end;
    scan.start = scan.count = 0;
    scan.failed = false;
    search->file_size = scan.size;

    /* The decoder's buffers, for a caller that has none yet (the stub
     * before its start-up); released again, so that start-up gets them as
     * fresh as ever. */
    bool own_buffers = !window || !input_buffer;
    if (own_buffers) {
        allocate_decoder_buffers();
        if (!window || !input_buffer) {
            free_decoder_buffers();
            return NO_ARCHIVE_UNREADABLE;
        }
    }

    int result = ARCHIVE_FOUND;
    find_field(search);
    uint32_t skip = 0xFFFFFFFFu;
    if (scan.failed) {
        result = NO_ARCHIVE_UNREADABLE;
    } else if (search->has_field && field_leads_to_script(search->field_value)) {
        search->found_by = ARCHIVE_BY_FIELD;
        search->offset = search->field_value;
    } else {
        if (search->has_field)
            skip = search->field_value;
        uint32_t found;
        if (search_layout(skip, &found)) {
            search->found_by = ARCHIVE_BY_LAYOUT;
            search->offset = found;
        } else if (scan.failed) {
            result = NO_ARCHIVE_UNREADABLE;
        } else if (!search->has_field) {
            result = NO_ARCHIVE_NONE;
        } else {
            result = search->field_value == ARCHIVE_OFFSET_DEFAULT ? NO_ARCHIVE_BARE_STUB : NO_ARCHIVE_BAD_FIELD;
        }
    }
    if (own_buffers)
        free_decoder_buffers();
    return result;
}

const char *no_archive_reason(int result)
{
    switch (result) {
    case NO_ARCHIVE_EMPTY:
        return "an empty file, not an installer";
    case NO_ARCHIVE_UNREADABLE:
        return "cannot be read";
    case NO_ARCHIVE_BARE_STUB:
        return "install16's own stub, with no installation archive appended";
    case NO_ARCHIVE_BAD_FIELD:
        return "not an installer: its archive offset field leads to no archive, and none was found by its layout";
    case NO_ARCHIVE_NONE:
        return "not an installer: no installation archive was found in it";
    }
    return "";
}

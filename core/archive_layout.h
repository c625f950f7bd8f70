/*
 * archive_layout.h: whether a program file holds an installation archive
 * at a given offset, judged from the program file alone.
 *
 * The script is decoded from the file and walked as it comes out of the
 * decoder, without being kept: header, records, and the members the
 * records name, each looked at where it lies in the file. Nothing is
 * written anywhere, so an archive can be judged before the machine (the
 * prefix and its drives) exists. The archive search (archive_search.h)
 * tries its candidates through here; start-up and install16-list read the
 * archive it settles on.
 */
#ifndef I16_ARCHIVE_LAYOUT_H
#define I16_ARCHIVE_LAYOUT_H

#include "../platform/windows.h"

/* Verdicts of examine_archive */
#define LAYOUT_NONE 0      /* no archive at the offset */
#define LAYOUT_HOLDS 1     /* an archive, with bytes behind its last member */
#define LAYOUT_WHOLE 2     /* an archive that ends where the program file does, or goes on in volume files */

/* How closely examine_archive looks */
#define EXAMINE_SCRIPT 0   /* the script decodes whole and holds a header's fixed part: what a stub
                              of this build whose field points there would run */
#define EXAMINE_LAYOUT 1   /* the whole layout an archive has, which bytes that merely decode lack */

/* The shortest raw Deflate stream: a final fixed-code block holding only
 * its end code, ten bits. */
#define MIN_DEFLATE_LENGTH 2
/* Bytes could_begin_deflate looks at: a dynamic block's header with its
 * code-length code takes up to 74 bits. */
#define DEFLATE_START_BYTES 10

/*
 * Whether a raw Deflate stream of `length` bytes can begin with the `seen`
 * bytes at `start` (at most DEFLATE_START_BYTES are looked at; fewer seen
 * leave what they would show open). Block type 3 does not exist; a stored
 * block's length is followed by its complement and must fit the stream; a
 * dynamic block has at most 286 literal/length and 30 distance codes, and
 * a code-length code that the decoder takes (neither over-subscribed nor
 * incomplete, unless it is a single one-bit code).
 */
BOOL could_begin_deflate(const uint8_t *start, uint32_t seen, uint32_t length);

/*
 * Examines the archive at `offset` of the program file open as `file`
 * (`file_size` bytes long, read through _llseek and _lread only), whose
 * length field holds `script_length`, with the care `how` asks for;
 * returns a LAYOUT_ verdict.
 *
 * EXAMINE_LAYOUT asks for everything the format gives an archive: a script
 * length that fits the file; a script whose Deflate stream decodes to its
 * final block within that length with only zero bytes behind it (padding);
 * a header whose strings end within the first SCRIPT_BUFFER_SIZE bytes,
 * with a status text of at most HDR_STATUS_MAX characters, and a volume
 * size that the file does not exceed; records that read to the script's
 * end, none longer than SCRIPT_MAX_RECORD; members one behind the other in
 * record order from the data area's start, each beginning as a Deflate
 * stream can. Members end within the file unless the file is a whole
 * volume of several (exactly volume_size bytes): what lies in the volume
 * files is not looked at. A script without members ends the file.
 *
 * The decoder's buffers must be allocated; the archive stream's state is
 * left as it was found.
 */
int examine_archive(HFILE file, uint32_t file_size, uint32_t offset, uint32_t script_length, int how);

#endif

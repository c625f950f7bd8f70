/*
 * script_format.h: the installation script's bytes, in one place.
 *
 * The stub reads scripts; install16-pack writes them and install16-list prints
 * them. All three take the header layout, the opcodes, the two opcode-table
 * rows, the record layouts and the flag values from here.
 *
 * Format notes:
 * - All numbers are little-endian and unaligned; strings are 8-bit Windows ANSI
 *   ended by a zero byte (an empty string is a lone zero byte).
 * - The header is 13 fixed bytes and two strings (window title, status text).
 * - A record is its opcode byte, the rest of its fixed part (fixed length
 *   counts the opcode byte), then as many strings as the opcode table gives.
 *   Records follow each other with nothing between them and no count; the
 *   script ends at OP_END_SCRIPT or at the end of the data.
 * - A record, strings included, is at most SCRIPT_MAX_RECORD bytes long.
 */
#ifndef I16_SCRIPT_FORMAT_H
#define I16_SCRIPT_FORMAT_H

#include <cstdint>

/* ---- Script header ---- */
#define HDR_FLAGS 0                /* u8: bits 0-3 dialog position, bit 5 pacing */
#define HDR_SPACE_REQUIRED 1       /* u32 */
#define HDR_PROGRESS_TOTAL 5       /* u32 */
#define HDR_VOLUME_SIZE 9          /* u32 */
#define HDR_FIXED_LENGTH 13        /* then: window title, status text */

#define HDR_POSITION_MASK 0x0F
#define HDR_PACING 0x20
#define HDR_STATUS_MAX 127         /* characters of status text */

#define SCRIPT_MAX_RECORD 1024

/* ---- Opcodes ---- */
#define OP_FILE_COPY 0
#define OP_PROMPT 2
#define OP_MESSAGE 3
#define OP_PROGMAN_COMMAND 4
#define OP_EDIT_INI 5
#define OP_SHOW_BITMAP 6
#define OP_RUN_PROGRAM 7
#define OP_END_BLOCK 8
#define OP_CALL_DLL 9
#define OP_ADD_REGDB 10
#define OP_DELETE_FILE 11
#define OP_PROGMAN_OPEN 12
#define OP_PROGMAN_CLOSE 13
#define OP_END_SCRIPT 127

#define OPCODE_TABLE_SIZE 14       /* the table rows cover opcodes 0-13 */

/* Fixed length (opcode byte included) and string count of opcodes 0-13.
 * Opcode 1 has a zero row: it is no record kind and reports a corrupt script. */
extern const uint8_t opcode_fixed_length[OPCODE_TABLE_SIZE];
extern const uint8_t opcode_string_count[OPCODE_TABLE_SIZE];

/* The opcode's name ("OP_FILE_COPY"), or nullptr for an invalid opcode. */
const char *opcode_name(int opcode);

/* ---- OP_FILE_COPY (0): 14 fixed bytes, strings: destination path, description ---- */
#define FC_FLAGS 1
#define FC_DATA_START 2
#define FC_DATA_END 6
#define FC_FILE_DATE 10
#define FC_FILE_TIME 12
#define COPY_VERSION_CHECK 0x01
#define COPY_UNUSED_BIT1 0x02      /* carries no meaning for the stub */
#define COPY_IN_TEST_MODE 0x04
#define COPY_IF_ABSENT 0x08

/* ---- OP_PROMPT (2): flags; strings: label, default, macro name, title, description ---- */
#define PR_FLAGS 1
#define PROMPT_DIRECTORY 0x01
#define PROMPT_BACKUP_DIR 0x02
#define PROMPT_CONFIRM_EXISTING 0x04

/* ---- OP_MESSAGE (3): flags; strings: caption, text ---- */
#define MS_FLAGS 1
#define MESSAGE_TYPE_MASK 0x03
#define MESSAGE_OK_CANCEL 0
#define MESSAGE_YES_NO_CANCEL 1
#define MESSAGE_OK 2
#define MESSAGE_YES_NO 3
#define MESSAGE_OPENS_BLOCK 0x01   /* bit 0: the box has a No button */

/* ---- OP_PROGMAN_COMMAND (4): string: command ---- */
/* ---- OP_EDIT_INI (5): strings: file name, section, entries ---- */

/* ---- OP_SHOW_BITMAP (6): 14 fixed bytes, no strings ---- */
#define BM_FLAGS 1
#define BM_X 2
#define BM_Y 4
#define BM_DATA_START 6
#define BM_DATA_END 10
#define BITMAP_REMOVE_ALL 0x01
#define BITMAP_TRANSPARENT 0x02
#define BITMAP_REMOVE_LAST 0x04

/* ---- OP_RUN_PROGRAM (7): flags; strings: program, arguments ---- */
#define RP_FLAGS 1
#define LAUNCH_MAXIMIZED 0x01

/* ---- OP_END_BLOCK (8): no operands ---- */

/* ---- OP_CALL_DLL (9): flags (a whole value); strings: DLL path, function, argument ---- */
#define CD_FLAGS 1
#define CALL_IGNORE_RESULT 0
#define CALL_ABORT_IF_NONZERO 1
#define CALL_SKIP_IF_ZERO 2

/* ---- OP_ADD_REGDB (10): strings: key, value ---- */

/* ---- OP_DELETE_FILE (11): flags; string: path ---- */
#define DF_FLAGS 1
#define DELETE_IN_TEST_MODE 0x01

/* ---- OP_PROGMAN_OPEN (12), OP_PROGMAN_CLOSE (13): no operands ---- */

/* ---- Bitmap block (the decompressed data of OP_SHOW_BITMAP) ---- */
#define BB_WIDTH 0                 /* u16 */
#define BB_HEIGHT 2                /* u16 */
#define BB_BITS_OFFSET 4           /* u32, counted from BB_INFO */
#define BB_COLOUR_COUNT 8          /* u16, 0-256 */
#define BB_INFO 10                 /* BITMAPINFOHEADER, colour table, bits */

/* ---- Archive ---- */
#define ARCHIVE_OFFSET_MARKER "INSTALL16AOF"   /* 12 bytes, then the u32 field */
#define ARCHIVE_OFFSET_MARKER_LENGTH 12
#define ARCHIVE_OFFSET_DEFAULT 0x65C0u
#define VOLUME_NAME_FORMAT "W%02d"

/* DOS date and time. */
#define DOS_DATE(year, month, day) ((uint16_t)(((year) - 1980) * 512 + (month) * 32 + (day)))
#define DOS_TIME(hour, minute, second) ((uint16_t)((hour) * 2048 + (minute) * 32 + (second) / 2))

static inline uint16_t get_u16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static inline uint32_t get_u32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
static inline void put_u16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
static inline void put_u32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

#endif

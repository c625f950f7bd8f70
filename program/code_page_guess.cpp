/*
 * code_page_guess.cpp: hands the installation script's texts to the
 * platform, which takes the run's code page from them when the user asked
 * it to (W16_CODEPAGE=auto).
 *
 * The script is read once more from its start, through a small buffer: the
 * header's two strings and every string of every record, up to the first
 * byte that is no record kind (the end of the script, or damage, which the
 * run itself reports). Up to TEXTS_SIZE bytes of strings are gathered, far
 * more than a guess needs. The file is left positioned at its start again.
 */
#include "code_page_guess.h"

#include "../core/script_format.h"

#define READ_CHUNK 4096
#define TEXTS_SIZE 65536   /* bytes of strings gathered at most */

static char texts[TEXTS_SIZE];

void guess_code_page(HFILE script)
{
    if (!w16_codepage_from_texts_wanted())
        return;
    DWORD gathered = 0;
    int fixed_left = HDR_FIXED_LENGTH;   /* bytes of the fixed part still to step over */
    int strings_left = 2;                /* the header's title and status text */
    bool done = false;
    BYTE chunk[READ_CHUNK];
    _llseek(script, 0, FILE_BEGIN);
    while (!done && gathered < TEXTS_SIZE) {
        UINT n = _lread(script, chunk, READ_CHUNK);
        if (n == 0 || n == (UINT)HFILE_ERROR || n > READ_CHUNK)
            break;
        for (UINT i = 0; i < n && !done && gathered < TEXTS_SIZE; i++) {
            BYTE b = chunk[i];
            if (fixed_left > 0) {
                fixed_left--;
            } else if (strings_left > 0) {
                texts[gathered++] = (char)b;
                if (b == 0)
                    strings_left--;
            } else if (b >= OPCODE_TABLE_SIZE || opcode_fixed_length[b] == 0) {
                done = true;                 /* the end of the script, or no record kind */
            } else {
                fixed_left = opcode_fixed_length[b] - 1;
                strings_left = opcode_string_count[b];
            }
        }
    }
    _llseek(script, 0, FILE_BEGIN);
    w16_codepage_from_texts(texts, gathered);
}

/*
 * deflate_decoder.cpp: the member driver of the raw Deflate decoder
 * (RFC 1951).
 *
 * One member is decoded per decode_member call, block by block, from the
 * archive stream into the window buffer (deflate_output_window.cpp). Before
 * each block the pump hook lets the windows run. Decoding stops between
 * blocks once cancel_requested or disk_full is set, and at once on damaged
 * data, a cancel found at a byte fetch or the end of the input, the
 * window's unwritten bytes then dropped.
 *
 * Two readers decode the same format: the format's reader, byte at a time
 * (deflate_format_reader.cpp), whose fetches are what the rest of the
 * system can observe, and the fast loop (deflate_fast_loop.cpp), which does
 * the bulk of a block's work without changing any of that. Both decode
 * through the code tables of deflate_code_tables.cpp. deflate_internal.h is
 * the interface between the parts and says who owns which state.
 */
#include "deflate_decoder.h"

#include "archive_stream.h"
#include "deflate_internal.h"
#include "installer_hooks.h"
#include "installer_state.h"

int16_t decode_member(HFILE input, HFILE output, uint32_t compressed_length)
{
    input_handle = input;
    output_handle = output;
    member_remaining = compressed_length;
    bit_buffer = 0;
    bit_count = 0;
    prefetched = 0;
    input_index = 0;
    input_count = 0;
    window_fill = 0;

    int last;
    do {
        pump_through_hook(1);
        int16_t result = decode_block(&last);
        if (result) {
            carry_window(); /* the unwritten bytes are dropped, but stay in the ring */
            return result;
        }
    } while (!last && !cancel_requested && !disk_full);
    flush_window();
    return DECODE_OK;
}

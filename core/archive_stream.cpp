/*
 * archive_stream.cpp: the archive stream's state, positioning and chunk
 * reader.
 *
 * The decoder pulls its input through next_byte() (inline in the header);
 * this file holds what runs once per chunk or once per member. No chunk spans
 * two volumes: a read at the end of a volume returns what is left in it, and
 * only the next, empty read hands over to the volume switch.
 */
#include "archive_stream.h"

#include "installer_state.h"
#include "volume_switch.h"

uint32_t stream_pos = 0;
uint32_t volume_base = 0;
HFILE volume_handle = HFILE_ERROR;
HFILE input_handle = HFILE_ERROR;
uint32_t member_remaining = 0;
uint8_t *input_buffer = nullptr;
uint16_t input_index = 0;
uint16_t input_count = 0;

uint32_t script_length = 0;
uint32_t archive_start = 0;

void position_stream(uint32_t position)
{
    stream_pos = position;
    if (volume_size != 0 && position < volume_base) {
        /* A position in an earlier volume: the current volume is left at
         * its end, so that the next read comes back empty and the volume
         * switch opens the volume that holds the position. */
        _llseek(volume_handle, 0, FILE_END);
        return;
    }
    /* The offset into the volume is formed modulo 2^32 and read as signed,
     * as the format's signed 32-bit positions are. */
    _llseek(volume_handle, (LONG)(position - volume_base), FILE_BEGIN);
}

void read_script_length(void)
{
    uint8_t bytes[4] = {0, 0, 0, 0};

    archive_start = stream_pos;
    _lread(volume_handle, bytes, sizeof bytes);
    script_length = (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
                    (uint32_t)bytes[3] << 24;
    stream_pos += 4;
}

void seek_data(uint32_t offset)
{
    position_stream(archive_start + 4 + script_length + offset);
}

int16_t refill_input(void)
{
    uint16_t request = member_remaining <= STREAM_CHUNK_SIZE ? (uint16_t)member_remaining
                                                              : (uint16_t)STREAM_CHUNK_SIZE;
    uint32_t n = _lread(input_handle, input_buffer, request);

    if (n == 0 || n == (UINT)HFILE_ERROR) {
        /* The read came back empty: the end of the input, unless the
         * archive goes on in a further volume. */
        if (volume_size == 0)
            return -1;
        int16_t switched = switch_volume(request);
        if (switched == -1 || switched == 0)
            return -1;
        n = (uint16_t)switched; /* a full chunk of 32,768 bytes is 0x8000 */
    }
    if (n > request)
        n = request; /* never count bytes beyond what was asked for */
    member_remaining -= n;
    stream_pos += n;
    input_count = (uint16_t)n;
    input_index = 1;
    return input_buffer[0];
}

uint32_t archive_position(void)
{
    if (volume_handle == HFILE_ERROR)
        return volume_base;
    return (uint32_t)_llseek(volume_handle, 0, FILE_CURRENT) + volume_base;
}

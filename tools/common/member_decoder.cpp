/*
 * member_decoder.cpp: raw Deflate streams decoded by the installer's own
 * decoder, so that the tools meet a damaged member exactly as the stub would.
 *
 * The decoder reads through the archive stream from a file handle: an
 * installer's own file where the stream lies in one file, or an anonymous
 * host file that bytes held in memory are copied into, which becomes the
 * stream's only volume (volume_size 0, so no volume switch can happen). Its
 * output goes through the decoder's sink, piece by piece, to whoever asked:
 * a file being extracted, or a buffer. A source file can serve many
 * decodings at different offsets, so a search through a program file copies
 * it once, not once per place tried; a stream decoded on its own is copied
 * into one source file kept for that. No file has a DOS path: each is a host
 * descriptor registered as a file handle, so no prefix is needed.
 */
#include "member_decoder.h"

#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

#include "core/archive_stream.h"
#include "core/deflate_decoder.h"
#include "core/installer_state.h"
#include "platform/kernel/kernel_internal.h"

static_assert(TOOL_DECODE_OK == DECODE_OK && TOOL_DECODE_BAD_DATA == DECODE_BAD_DATA &&
                  TOOL_DECODE_BAD_CODE == DECODE_BAD_CODE && TOOL_DECODE_NO_MEMORY == DECODE_NO_MEMORY,
              "the tools report the decoder's own result codes");

static bool write_all(int fd, const uint8_t *data, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n <= 0)
            return false;
        data += n;
        length -= (size_t)n;
    }
    return true;
}

static bool write_at_start(int fd, const uint8_t *data, size_t length)
{
    for (size_t done = 0; done < length;) {
        ssize_t n = pwrite(fd, data + done, length - done, (off_t)done);
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

static void ensure_buffers()
{
    static bool buffers = false;
    if (!buffers) {
        allocate_decoder_buffers();
        buffers = true;
    }
}

bool open_decode_source(const uint8_t *data, size_t length, DecodeSource &source)
{
    source = DecodeSource();
    int fd = memfd_create("i16-source", 0);
    if (fd < 0)
        return false;
    if (!write_all(fd, data, length)) {
        close(fd);
        return false;
    }
    source.handle = w16_handle_from_fd(fd);
    if (source.handle == HFILE_ERROR) {
        close(fd);
        return false;
    }
    source.length = length;
    return true;
}

void close_decode_source(DecodeSource &source)
{
    if (source.handle != HFILE_ERROR)
        _lclose(source.handle);
    source = DecodeSource();
}

/* What the decoder's output sink hands its pieces to while a decoding runs. */
static const DecodedPieces *current_take = nullptr;
static uint64_t current_size = 0;
static bool refused = false, too_large = false;

static void take_piece(const uint8_t *bytes, uint16_t count)
{
    if (refused || too_large)
        return;
    if (current_size + count > DECODED_SIZE_LIMIT) {
        too_large = true;
        disk_full = 1; /* stops the decoder at the end of the block */
        return;
    }
    current_size += count;
    if (!(*current_take)(bytes, count)) {
        refused = true;
        disk_full = 1;
    }
}

int decode_from_handle(int16_t handle, uint64_t offset, uint64_t length, const DecodedPieces &take, uint64_t *size)
{
    *size = 0;
    if (handle == HFILE_ERROR)
        return TOOL_DECODE_NO_MEMORY;
    if (offset + length > UINT32_MAX || length > UINT32_MAX)
        return TOOL_DECODE_TOO_LARGE;
    ensure_buffers();

    /* The file is the stream's only volume: no volume switch can happen. */
    volume_size = 0;
    cancel_requested = 0;
    disk_full = 0;
    volume_handle = handle;
    volume_base = 0;
    position_stream((uint32_t)offset);
    current_take = &take;
    current_size = 0;
    refused = too_large = false;
    decode_sink *before = output_sink;
    output_sink = take_piece;
    int result = decode_member(handle, HFILE_ERROR, (uint32_t)length);
    output_sink = before;
    current_take = nullptr;
    volume_handle = HFILE_ERROR;
    disk_full = 0;
    *size = current_size;
    if (too_large)
        return TOOL_DECODE_TOO_LARGE;
    if (refused)
        return result == TOOL_DECODE_OK ? TOOL_DECODE_NO_MEMORY : result;
    return result;
}

DecodedPieces append_to(std::vector<uint8_t> &out)
{
    return [&out](const uint8_t *bytes, size_t count) {
        out.insert(out.end(), bytes, bytes + count);
        return true;
    };
}

int decode_from_source(const DecodeSource &source, uint64_t offset, size_t length, std::vector<uint8_t> &out)
{
    out.clear();
    if (source.handle == HFILE_ERROR)
        return TOOL_DECODE_NO_MEMORY;
    if (offset > source.length || length > source.length - offset || offset + length > UINT32_MAX)
        return TOOL_DECODE_TOO_LARGE;
    uint64_t size;
    int result = decode_from_handle(source.handle, offset, length, append_to(out), &size);
    if (result == TOOL_DECODE_TOO_LARGE)
        out.clear();
    return result;
}

int decode_stream(const uint8_t *data, size_t length, std::vector<uint8_t> &out)
{
    out.clear();
    if (length > UINT32_MAX)
        return TOOL_DECODE_TOO_LARGE;
    /* One source file for every stream decoded on its own, refilled each
     * time. */
    static DecodeSource source;
    if (source.handle == HFILE_ERROR) {
        int fd = memfd_create("i16-source", 0);
        if (fd < 0)
            return TOOL_DECODE_NO_MEMORY;
        source.handle = w16_handle_from_fd(fd);
        if (source.handle == HFILE_ERROR) {
            close(fd);
            return TOOL_DECODE_NO_MEMORY;
        }
    }
    int fd = w16_fd_of(source.handle);
    source.length = 0;
    if (ftruncate(fd, 0) != 0 || !write_at_start(fd, data, length))
        return TOOL_DECODE_NO_MEMORY;
    source.length = length;
    return decode_from_source(source, 0, length, out);
}

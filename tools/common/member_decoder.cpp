/*
 * member_decoder.cpp: raw Deflate streams decoded by the installer's own
 * decoder, so that the tools meet a damaged member exactly as the stub would.
 *
 * The decoder reads through the archive stream and writes through file
 * handles. The compressed bytes go into an anonymous host file that becomes
 * the stream's only volume (volume_size 0, so no volume switch can happen),
 * and the output goes into another, read back when the decoder is done. A
 * source file can serve many decodings at different offsets, so a search
 * through a program file copies it once, not once per place tried.
 * Neither file has a DOS path: both are host descriptors registered as file
 * handles, so no prefix is needed.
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

int decode_from_source(const DecodeSource &source, uint64_t offset, size_t length, std::vector<uint8_t> &out)
{
    out.clear();
    if (source.handle == HFILE_ERROR)
        return TOOL_DECODE_NO_MEMORY;
    if (offset > source.length || length > source.length - offset || offset + length > UINT32_MAX)
        return TOOL_DECODE_TOO_LARGE;
    ensure_buffers();
    int out_fd = memfd_create("i16-decoded", 0);
    if (out_fd < 0)
        return TOOL_DECODE_NO_MEMORY;
    HFILE output = w16_handle_from_fd(out_fd);
    if (output == HFILE_ERROR) {
        close(out_fd);
        return TOOL_DECODE_NO_MEMORY;
    }

    /* The source is the stream's only volume: no volume switch can happen. */
    volume_size = 0;
    cancel_requested = 0;
    disk_full = 0;
    volume_handle = source.handle;
    volume_base = 0;
    position_stream((uint32_t)offset);
    int result = decode_member(source.handle, output, (uint32_t)length);

    off_t size = lseek(out_fd, 0, SEEK_END);
    if (size > 0 && (uint64_t)size > DECODED_SIZE_LIMIT) {
        result = TOOL_DECODE_TOO_LARGE;
    } else if (size > 0) {
        out.resize((size_t)size);
        if (pread(out_fd, out.data(), out.size(), 0) != size)
            out.clear();
    }
    if (result == TOOL_DECODE_OK && disk_full)
        result = TOOL_DECODE_NO_MEMORY;
    _lclose(output);
    volume_handle = HFILE_ERROR;
    return result;
}

int decode_stream(const uint8_t *data, size_t length, std::vector<uint8_t> &out)
{
    out.clear();
    if (length > UINT32_MAX)
        return TOOL_DECODE_TOO_LARGE;
    DecodeSource source;
    if (!open_decode_source(data, length, source))
        return TOOL_DECODE_NO_MEMORY;
    int result = decode_from_source(source, 0, length, out);
    close_decode_source(source);
    return result;
}

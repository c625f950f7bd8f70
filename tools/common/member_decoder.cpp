/*
 * member_decoder.cpp: raw Deflate streams decoded by the installer's own
 * decoder, so that the tools meet a damaged member exactly as the stub would.
 *
 * The decoder reads through the archive stream and writes through file
 * handles. The compressed bytes go into an anonymous host file that becomes
 * the stream's only volume (volume_size 0, so no volume switch can happen),
 * and the output goes into another, read back when the decoder is done.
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

int decode_stream(const uint8_t *data, size_t length, std::vector<uint8_t> &out)
{
    static bool buffers = false;
    out.clear();
    if (length > UINT32_MAX)
        return TOOL_DECODE_TOO_LARGE;
    if (!buffers) {
        allocate_decoder_buffers();
        buffers = true;
    }
    int in_fd = memfd_create("i16-member", 0);
    int out_fd = memfd_create("i16-decoded", 0);
    if (in_fd < 0 || out_fd < 0 || !write_all(in_fd, data, length) || lseek(in_fd, 0, SEEK_SET) != 0) {
        if (in_fd >= 0)
            close(in_fd);
        if (out_fd >= 0)
            close(out_fd);
        return TOOL_DECODE_NO_MEMORY;
    }
    HFILE input = w16_handle_from_fd(in_fd);
    HFILE output = w16_handle_from_fd(out_fd);
    if (input == HFILE_ERROR || output == HFILE_ERROR) {
        if (input == HFILE_ERROR)
            close(in_fd);
        else
            _lclose(input);
        if (output == HFILE_ERROR)
            close(out_fd);
        else
            _lclose(output);
        return TOOL_DECODE_NO_MEMORY;
    }

    volume_size = 0;
    cancel_requested = 0;
    disk_full = 0;
    volume_handle = input;
    volume_base = 0;
    position_stream(0);
    int result = decode_member(input, output, (uint32_t)length);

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
    _lclose(input);
    _lclose(output);
    volume_handle = HFILE_ERROR;
    return result;
}

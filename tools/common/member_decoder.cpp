/*
 * member_decoder.cpp: raw Deflate streams decoded by the installer's own
 * decoder, so that the tools meet a damaged member exactly as the stub would.
 *
 * The decoder reads through the archive stream and writes through file
 * handles. The compressed bytes go into an anonymous host file that becomes
 * the stream's only volume (volume_size 0, so no volume switch can happen),
 * and the output goes into another, read back when the decoder is done. A
 * source file can serve many decodings at different offsets, so a search
 * through a program file copies it once, not once per place tried; a
 * stream decoded on its own is copied into one source file kept for that,
 * and every decoding writes into one output file, emptied each time.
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

/* The file every decoding writes into, made once and emptied before each
 * use: a member costs no file of its own. */
static HFILE decoded_file = HFILE_ERROR;

static HFILE empty_output(void)
{
    if (decoded_file == HFILE_ERROR) {
        int fd = memfd_create("i16-decoded", 0);
        if (fd < 0)
            return HFILE_ERROR;
        decoded_file = w16_handle_from_fd(fd);
        if (decoded_file == HFILE_ERROR) {
            close(fd);
            return HFILE_ERROR;
        }
    }
    int fd = w16_fd_of(decoded_file);
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0)
        return HFILE_ERROR;
    return decoded_file;
}

int decode_from_source(const DecodeSource &source, uint64_t offset, size_t length, std::vector<uint8_t> &out)
{
    out.clear();
    if (source.handle == HFILE_ERROR)
        return TOOL_DECODE_NO_MEMORY;
    if (offset > source.length || length > source.length - offset || offset + length > UINT32_MAX)
        return TOOL_DECODE_TOO_LARGE;
    ensure_buffers();
    HFILE output = empty_output();
    if (output == HFILE_ERROR)
        return TOOL_DECODE_NO_MEMORY;
    int out_fd = w16_fd_of(output);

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
    if (ftruncate(out_fd, 0) != 0)
        result = result == TOOL_DECODE_OK ? TOOL_DECODE_NO_MEMORY : result;
    volume_handle = HFILE_ERROR;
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

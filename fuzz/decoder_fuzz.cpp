/*
 * decoder_fuzz.cpp: decode_member on arbitrary bytes (libFuzzer).
 *
 * Each input is one member: its first byte chooses a block (1-7) at whose
 * pump a cancel is set (0: none), the rest is the compressed stream. It is
 * written to a file of a temporary prefix, with bytes behind it, opened as
 * the archive stream's volume and decoded into another file, as the stub
 * decodes. The window is
 * not cleared between inputs, as it is not between members. Any result is
 * fine; reading or writing out of bounds, undefined behaviour, a hang or
 * reading past the member is not.
 */
#include "core/archive_stream.h"
#include "core/deflate_decoder.h"
#include "core/installer_state.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/windows.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

static int pump_count;
static int cancel_at_pump;

void pump_messages(int)
{
    pump_count++;
    if (pump_count == cancel_at_pump)
        cancel_requested = 1;
}

/* The volume switch's disk prompt, refused: inputs are single volumes. */
int show_prompt_dialog(void) { return 2; }

static std::string prefix_root;

static void remove_prefix(void)
{
    std::string command = "rm -rf '" + prefix_root + "'";
    if (system(command.c_str()) != 0)
        fprintf(stderr, "decoder_fuzz: could not remove %s\n", prefix_root.c_str());
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char tmpl[] = "/tmp/i16-fuzz-XXXXXX";
    if (!mkdtemp(tmpl))
        abort();
    prefix_root = tmpl;
    setenv("W16PREFIX", (prefix_root + "/prefix").c_str(), 1);
    unsetenv("W16_FAULTS");
    w16_kernel_reset();
    w16_prefix();
    allocate_decoder_buffers();
    atexit(remove_prefix);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    cancel_at_pump = data[0] & 7;
    data++;
    size--;

    HFILE file = _lcreat("C:\\FUZZ.IN", 0);
    if (file == HFILE_ERROR)
        abort();
    if (size)
        _hwrite(file, data, (LONG)size);
    /* Bytes behind the member, as the next member lies behind it in an
     * archive: a read past the member would take them. */
    static const uint8_t trailer[64] = {0xFF, 0xFF, 0xFF, 0xFF};
    _hwrite(file, trailer, (LONG)sizeof trailer);
    _lclose(file);

    cancel_requested = 0;
    disk_full = 0;
    pump_count = 0;
    volume_size = 0;
    volume_base = 0;
    volume_handle = _lopen("C:\\FUZZ.IN", OF_READ);
    HFILE out = _lcreat("C:\\FUZZ.OUT", 0);
    if (volume_handle == HFILE_ERROR || out == HFILE_ERROR)
        abort();
    position_stream(0);
    int16_t result = decode_member(volume_handle, out, (uint32_t)size);
    if (result < DECODE_OK || result > DECODE_NO_MEMORY)
        abort();
    if (stream_pos > size || member_remaining > size)
        abort(); /* read past the member */
    _lclose(out);
    _lclose(volume_handle);
    volume_handle = HFILE_ERROR;
    return 0;
}

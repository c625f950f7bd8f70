/*
 * decoder_fuzz.cpp: decode_member on arbitrary bytes (libFuzzer), through
 * its fast loop and through the format's byte-at-a-time reader alone, which
 * must agree on everything the rest of the program can see.
 *
 * Each input is one member behind two option bytes:
 *   byte 0, bits 0-2  the block (1-7) at whose pump a cancel is set, 0: none
 *           bits 3-5  the most bytes a read of the input returns (short
 *                     reads end the input chunk early and often), 0: whole
 *                     chunks
 *           bits 6-7  a full disk: the bytes that may be written, 0: no limit
 *   byte 1            the refill (1-255) in which a cancel is set, as the
 *                     disk prompt of a volume switch sets it, 0: none
 * The member is written to a file of a temporary prefix, with bytes behind
 * it, opened as the archive stream's volume and decoded into another file,
 * as the stub decodes, once with each decoding loop (the format's reader
 * alone, the fast loop the processor gets and the generic fast loop), from
 * the same window content (the window is not cleared between inputs, as it
 * is not between members). Each fast loop's run must give the reader's
 * result, the same output file, the same window, the same refills and
 * writes in the same order, the same stream position and flags. Reading or
 * writing out of bounds, undefined behaviour, a hang or reading past the
 * member is a failure too.
 *
 * The decoder's copy built into this target writes through fuzz_lwrite and
 * its archive stream reads through fuzz_lread and refills through
 * archive_refill_input (see CMakeLists.txt), so that this file sees both.
 */
#include "core/archive_stream.h"
#include "core/deflate_decoder.h"
#include "core/installer_hooks.h"
#include "core/installer_state.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/windows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

/* What one run did, event by event: 'P' a pump, 'R' a refill (the stream
 * position after it and its result), 'W' a write (bytes asked, bytes
 * written). */
struct Event {
    char kind;
    long a, b;
    bool operator==(const Event &o) const { return kind == o.kind && a == o.a && b == o.b; }
};

static std::vector<Event> events;
static int pump_count, refill_count;
static int cancel_at_pump, cancel_at_refill;
static long write_room;      /* bytes that may still be written; -1: no limit */
static unsigned read_limit;  /* most bytes one read returns; 0: no limit */

/* The decoder's pump hook. The disk prompt's hook stays unset (refused):
 * inputs are single volumes. */
static void counting_pump(int)
{
    events.push_back({'P', 0, 0});
    if (++pump_count == cancel_at_pump)
        cancel_requested = 1;
}

int16_t archive_refill_input(void);

int16_t refill_input(void)
{
    int16_t result = archive_refill_input();
    events.push_back({'R', (long)stream_pos, result});
    if (++refill_count == cancel_at_refill)
        cancel_requested = 1;
    return result;
}

UINT fuzz_lread(HFILE file, void *buffer, UINT count)
{
    if (read_limit && count > read_limit)
        count = (UINT)read_limit;
    return _lread(file, buffer, count);
}

UINT fuzz_lwrite(HFILE file, const void *buffer, UINT count)
{
    UINT allowed = count;
    if (write_room >= 0 && (long)allowed > write_room)
        allowed = (UINT)write_room;
    if (write_room >= 0)
        write_room -= allowed;
    UINT written = _lwrite(file, buffer, allowed);
    events.push_back({'W', (long)count, (long)written});
    return written;
}

static std::string prefix_root;

static void remove_prefix(void)
{
    std::string command = "rm -rf '" + prefix_root + "'";
    if (system(command.c_str()) != 0)
        fprintf(stderr, "decoder_fuzz: could not remove %s\n", prefix_root.c_str());
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/i16-fuzz-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        abort();
    prefix_root = name.data();
    setenv("W16PREFIX", (prefix_root + "/prefix").c_str(), 1);
    unsetenv("W16_FAULTS");
    w16_kernel_reset();
    w16_prefix();
    installer_hooks.pump_messages = counting_pump;
    allocate_decoder_buffers();
    atexit(remove_prefix);
    return 0;
}

/* Everything a run leaves behind besides its events. */
struct Outcome {
    int16_t result;
    std::string output;
    std::vector<uint8_t> window_content;
    uint32_t stream_pos, member_remaining;
    int16_t cancel, disk_full;
};

static std::string read_output(void)
{
    HFILE file = _lopen("C:\\FUZZ.OUT", OF_READ);
    if (file == HFILE_ERROR)
        abort();
    std::string content;
    char buffer[4096];
    for (;;) {
        UINT n = _lread(file, buffer, sizeof buffer);
        if (n == 0 || n == (UINT)HFILE_ERROR)
            break;
        content.append(buffer, n);
    }
    _lclose(file);
    return content;
}

static Outcome run(uint32_t size, int loop, const uint8_t *options)
{
    static const unsigned read_limits[8] = {0, 1, 2, 5, 13, 64, 333, 4097};
    static const long write_limits[4] = {-1, 0, 32768, 40000};
    events.clear();
    pump_count = refill_count = 0;
    cancel_at_pump = options[0] & 7;
    read_limit = read_limits[(options[0] >> 3) & 7];
    write_room = write_limits[options[0] >> 6];
    cancel_at_refill = options[1];
    cancel_requested = 0;
    disk_full = 0;
    volume_size = 0;
    volume_base = 0;
    decode_loop_choice = loop;

    volume_handle = _lopen("C:\\FUZZ.IN", OF_READ);
    HFILE out = _lcreat("C:\\FUZZ.OUT", 0);
    if (volume_handle == HFILE_ERROR || out == HFILE_ERROR)
        abort();
    position_stream(0);
    Outcome o;
    o.result = decode_member(volume_handle, out, size);
    _lclose(out);
    _lclose(volume_handle);
    volume_handle = HFILE_ERROR;
    if (o.result < DECODE_OK || o.result > DECODE_NO_MEMORY)
        abort();
    if (stream_pos > size || member_remaining > size)
        abort(); /* read past the member */
    o.output = read_output();
    o.window_content.assign(window, window + DECODE_WINDOW_SIZE);
    o.stream_pos = stream_pos;
    o.member_remaining = member_remaining;
    o.cancel = cancel_requested;
    o.disk_full = disk_full;
    return o;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t *options = data;
    data += 2;
    size -= 2;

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

    /* Every run starts from the window the inputs before left: the format's
     * reader alone, then each fast loop (the one the processor gets, and
     * the generic one), each compared with the reader's. */
    std::vector<uint8_t> before(window, window + DECODE_WINDOW_SIZE);
    Outcome reader = run((uint32_t)size, DECODE_LOOP_READER_ONLY, options);
    std::vector<Event> reader_events = events;
    static const struct {
        int choice;
        const char *name;
    } fast_loops[] = {{DECODE_LOOP_AUTO, "the fastest loop"}, {DECODE_LOOP_GENERIC, "the generic loop"}};
    for (const auto &loop : fast_loops) {
        memcpy(window, before.data(), before.size());
        Outcome fast = run((uint32_t)size, loop.choice, options);
        if (fast.result != reader.result || fast.output != reader.output ||
            fast.window_content != reader.window_content || fast.stream_pos != reader.stream_pos ||
            fast.member_remaining != reader.member_remaining || fast.cancel != reader.cancel ||
            fast.disk_full != reader.disk_full || events != reader_events) {
            fprintf(stderr,
                    "decoder_fuzz: %s and the format's reader differ: result %d/%d, output %zu/%zu bytes, "
                    "%zu/%zu events\n",
                    loop.name, fast.result, reader.result, fast.output.size(), reader.output.size(), events.size(),
                    reader_events.size());
            abort();
        }
    }
    return 0;
}

/*
 * volume_fixture.h: a fresh prefix, the shared buffers and a scripted disk
 * prompt for the volume switch's in-process tests.
 *
 * The program file is C:\DISKS\SETUP.EXE unless a test names another. A
 * test writes an archive's volumes as files of drive C, opens one of them as
 * the stream's current volume and reads through the chunk reader or the
 * decoder. The disk prompt is a stand-in that records the four buffers as
 * the prompt would show them and answers from a list (as the user would:
 * retyping the edit field, then OK or Cancel); with no answer left it
 * cancels, as Escape would.
 */
#ifndef I16_TESTS_VOLUME_FIXTURE_H
#define I16_TESTS_VOLUME_FIXTURE_H

#include "core/archive_stream.h"
#include "core/deflate_decoder.h"
#include "core/installer_hooks.h"
#include "core/installer_state.h"
#include "core/volume_switch.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/windows.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

/* What the disk prompt showed at one call. */
struct PromptShown {
    std::string title, label, description, value;
};

/* One answer of the user: the edit field's text when the dialog ended
 * (nullptr: left as shown) and the dialog's result. */
struct PromptAnswer {
    const char *text;
    int result;
};

extern std::vector<PromptShown> prompts_shown;
extern std::deque<PromptAnswer> prompt_answers;

/* Deterministic bytes (xorshift), the same on every host. */
Bytes pattern_bytes(size_t n, uint64_t seed);

class VolumeTest : public MachineTest {
protected:
    char value[VALUE_BUFFER_SIZE];
    char label[LABEL_BUFFER_SIZE];
    char title[TITLE_BUFFER_SIZE];
    char description[DESCRIPTION_BUFFER_SIZE];

    void SetUp() override;
    void TearDown() override;

    /* The program file's host path, relative to drive C. */
    void set_program(const std::string &relative);
    void set_faults(const char *faults);

    /* Writes a file of drive C (directories made as needed). */
    void write_c(const std::string &relative, const Bytes &content);
    void remove_c(const std::string &relative);

    /* Cuts `archive` into volumes of `size` bytes: the first is the program
     * file, the others its volume files in `dir` (relative to drive C, ""
     * for the program's directory). Returns the volumes' contents. */
    std::vector<Bytes> write_volumes(const Bytes &archive, uint32_t size, const std::string &dir = "");

    /* Makes the DOS file `dos` the current volume holding logical positions
     * from `base` and positions the stream at `position`. */
    void open_volume(const char *dos, uint32_t base, uint32_t position);

    /* Reads `count` bytes through the chunk reader from the stream's
     * position, as the decoder pulls them; stops early at -1. */
    Bytes read_stream(uint32_t count);
};

#endif

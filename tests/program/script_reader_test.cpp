/*
 * script_reader_test.cpp: the initial load, refills of the 2048-byte script
 * buffer, record stepping and its bounds on damaged scripts.
 */
#include <gtest/gtest.h>

#include <string>

#include "actions/dll_call_block.h"
#include "actions/macros.h"
#include "core/interpreter.h"
#include "fake_windows.h"
#include "tests/scenario/script_builder.h"

namespace {

class ScriptReader : public ::testing::Test {
protected:
    void SetUp() override { reset_fake(); }
    int run(const ScriptBuilder &script)
    {
        fake.script = script.bytes;
        return run_script();
    }
    size_t offset() const { return (size_t)(current_record - script_buffer); }
};

TEST_F(ScriptReader, InitialLoadTakesTheHeader)
{
    ScriptBuilder script("My Application", "Copyright 1994", 0x20 | 0x07, 123456, 7890, 1440000);
    ASSERT_EQ(run(script), RUN_FINISHED);
    EXPECT_EQ(fake.window_text, "My Application");
    EXPECT_STREQ(status_line, "Copyright 1994");
    EXPECT_EQ(space_required, 123456u);
    EXPECT_EQ(progress_total, 7890u);
    EXPECT_EQ(volume_size, 1440000u);
    EXPECT_EQ(dialog_position, 7);
    EXPECT_EQ(pace_extraction, 1);
    EXPECT_EQ(macro_count, MACRO_BUILTIN_COUNT);
    EXPECT_EQ(fake.read_sizes, std::vector<UINT>{SCRIPT_BUFFER_SIZE});
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_EQ(fake.invalidations, 1) << "the backdrop is painted again with its status line";
    EXPECT_EQ(fake.update_windows, 1);
}

TEST_F(ScriptReader, NoRepaintForAnEmptyStatusText)
{
    ASSERT_EQ(run(ScriptBuilder("T", "")), RUN_FINISHED);
    EXPECT_STREQ(status_line, "");
    EXPECT_EQ(fake.invalidations, 0);
}

TEST_F(ScriptReader, PacingFollowsHeaderBitFiveAlone)
{
    struct Case {
        uint8_t flags;
        int pacing;
    } cases[] = {{0x20, 1}, {0x00, 0}, {0xDF, 0}, {0xFF, 1}, {0x10 | 0x40 | 0x80, 0}};
    for (const Case &c : cases) {
        reset_fake();
        ASSERT_EQ(run(ScriptBuilder("T", "", c.flags)), RUN_FINISHED);
        EXPECT_EQ(pace_extraction, c.pacing) << "flags " << (int)c.flags;
        EXPECT_EQ(dialog_position, c.flags & 0x0F);
    }
}

TEST_F(ScriptReader, LongStatusTextIsCutToTheStatusLine)
{
    ASSERT_EQ(run(ScriptBuilder("T", std::string(300, 's'))), RUN_FINISHED);
    EXPECT_EQ(std::string(status_line), std::string(STATUS_LINE_SIZE - 1, 's'));
}

TEST_F(ScriptReader, DamagedHeaderIsACorruptScript)
{
    std::string full = ScriptBuilder("Title", "Status").bytes;
    const std::string headers[] = {
        "",                        /* nothing decoded */
        full.substr(0, 12),        /* fixed part cut short */
        full.substr(0, 16),        /* title without its end */
        full.substr(0, full.size() - 1), /* status text without its end */
    };
    for (const std::string &h : headers) {
        reset_fake();
        fake.script = h;
        EXPECT_EQ(run_script(), RUN_ABORTED) << h.size() << " bytes";
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].text, "Corrupt installation file.");
        EXPECT_EQ(fake.boxes[0].caption, "Error");
    }
}

TEST_F(ScriptReader, CallBlockFixedFieldsAreFilledAtTheInitialLoad)
{
    main_window = 0x1234;
    install_mode = MODE_TEST;
    dll_call_block.reserved = 0;
    ASSERT_EQ(run(ScriptBuilder()), RUN_FINISHED);
    const uint8_t *b = (const uint8_t *)&dll_call_block;
    EXPECT_EQ(get_u16(b + 0), 28);
    EXPECT_EQ(get_u16(b + 2), 0x1234);
    EXPECT_EQ(get_u16(b + 4), 32);
    EXPECT_EQ(get_u16(b + 6), 16);
    EXPECT_EQ(get_u16(b + 8), 128);
    EXPECT_EQ(get_u32(b + 12), (uint32_t)(uintptr_t)&macro_names[0][0]);
    EXPECT_EQ(get_u32(b + 16), (uint32_t)(uintptr_t)&macro_values[0][0]);
    EXPECT_EQ(b[20], MODE_TEST);
    EXPECT_EQ(b[21], 0);
}

TEST_F(ScriptReader, SteppingUsesTheOpcodeTable)
{
    struct Case {
        uint8_t opcode;
        std::string fixed_rest;
        std::vector<std::string> strings;
    } cases[] = {
        {OP_FILE_COPY, std::string(13, '\1'), {"C:\\APP\\A.EXE", ""}},
        {OP_PROMPT, "\1", {"Label", "C:\\APP", "%APP%", "Title", "Text"}},
        {OP_PROGMAN_COMMAND, "", {"[CreateGroup(X)]"}},
        {OP_EDIT_INI, "", {"", "Section", "a=1\r\nb=2"}},
        {OP_SHOW_BITMAP, std::string(13, '\0'), {}},
        {OP_RUN_PROGRAM, "\1", {"NOTEPAD.EXE", ""}},
        {OP_END_BLOCK, "", {}},
        {OP_CALL_DLL, std::string(1, '\0'), {"X.DLL", "Fn", ""}},
        {OP_ADD_REGDB, "", {"key", "value"}},
        {OP_DELETE_FILE, std::string(1, '\0'), {"C:\\OLD.TXT"}},
        {OP_PROGMAN_OPEN, "", {}},
        {OP_PROGMAN_CLOSE, "", {}},
    };
    for (const Case &c : cases) {
        reset_fake();
        ScriptBuilder script;
        size_t start = script.size();
        script.record(c.opcode, c.fixed_rest, c.strings);
        size_t length = script.size() - start;
        script.message(MESSAGE_OK, "After", "next");
        ASSERT_EQ(run(script), RUN_FINISHED) << "opcode " << (int)c.opcode;
        if (c.opcode != OP_END_BLOCK) {
            EXPECT_EQ(fake.handled, std::vector<int>{c.opcode});
        }
        ASSERT_EQ(fake.boxes.size(), 1u) << "opcode " << (int)c.opcode << ", length " << length;
        EXPECT_EQ(fake.boxes[0].caption, "After");
    }
}

TEST_F(ScriptReader, RecordStrings)
{
    ScriptBuilder script;
    script.record(OP_ADD_REGDB, "", {"the key", ""});
    fake.script = script.bytes;
    ASSERT_EQ(load_script_buffer(), 0);
    EXPECT_STREQ(record_string(0), "the key");
    EXPECT_STREQ(record_string(1), "");
    EXPECT_STREQ(record_string(2), "") << "a string the record does not have";
    EXPECT_STREQ(record_string(-1), "");
}

/* Where the buffer is refilled: a record that begins 1024 bytes in is run
 * from where it lies; one that begins at 1025 is moved to the front first. */
TEST_F(ScriptReader, RefillOnlyBeyondOffset1024)
{
    for (size_t offset : {1000, 1023, 1024, 1025}) {
        reset_fake();
        ScriptBuilder script;
        script.pad_to(offset).progman_open().message(MESSAGE_OK, "Here", "at %WIN%");
        script.pad_to(3000).message(MESSAGE_OK, "Later", "end");
        fake.script = script.bytes;
        ASSERT_EQ(run_script(), RUN_FINISHED);
        size_t expected_offset = offset <= 1024 ? offset : 0;
        int seen = 0;
        for (size_t i = 0; i < fake.handled.size(); i++) {
            if (fake.handled[i] == OP_PROGMAN_OPEN) {
                EXPECT_EQ(fake.handled_offsets[i], expected_offset) << "record at " << offset;
                seen++;
            }
        }
        EXPECT_EQ(seen, 1);
        if (offset > 1024) {
            EXPECT_EQ(fake.read_sizes.at(1), offset) << "the refill reads what was consumed";
        }
        ASSERT_EQ(fake.boxes.size(), 2u);
        EXPECT_EQ(fake.boxes[0].text, "at C:\\WINDOWS");
        EXPECT_EQ(fake.boxes[1].caption, "Later");
    }
}

TEST_F(ScriptReader, LongScriptsReadFrontToBack)
{
    /* 40 message boxes spread over about 20 KB: every one is shown, in
     * order, and the file is read once. */
    ScriptBuilder script;
    for (int i = 0; i < 40; i++)
        script.filler(300 + 7 * i).message(MESSAGE_OK, "Box", std::to_string(i));
    fake.script = script.bytes;
    ASSERT_EQ(run_script(), RUN_FINISHED);
    ASSERT_EQ(fake.boxes.size(), 40u);
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(fake.boxes[(size_t)i].text, std::to_string(i));
    UINT total = 0;
    for (UINT n : fake.read_sizes)
        total += n;
    EXPECT_GE(total, script.size());
    EXPECT_EQ(fake.script_pos, script.size());
}

TEST_F(ScriptReader, RecordEndingAtTheBufferEnd)
{
    /* A 1024-byte record at offset 1024 fills the buffer to its last byte;
     * the record behind it is found after the refill. */
    ScriptBuilder script;
    script.pad_to(1024).filler(1024).message(MESSAGE_OK, "Behind", "it");
    fake.script = script.bytes;
    ASSERT_EQ(run_script(), RUN_FINISHED);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].caption, "Behind");
}

TEST_F(ScriptReader, RecordsThatDoNotEndWithinTheBufferAreCorrupt)
{
    struct Case {
        const char *what;
        std::string tail;
    } cases[] = {
        {"string without its end", std::string("\x03\x02" "Caption\0Text", 14)},
        {"strings missing", std::string("\x09\x00" "X.DLL", 7)},
        {"fixed part cut short", std::string("\x00\x01\x02\x03", 4)},
        {"record longer than the buffer holds",
         std::string("\x04", 1) + std::string(1500, 'x') + std::string(1, '\0')},
    };
    for (const Case &c : cases) {
        reset_fake();
        ScriptBuilder script;
        script.pad_to(1024).raw(c.tail);
        fake.script = script.bytes;
        EXPECT_EQ(run_script(), RUN_ABORTED) << c.what;
        ASSERT_FALSE(fake.boxes.empty()) << c.what;
        EXPECT_EQ(fake.boxes.back().text, "Corrupt installation file.") << c.what;
    }
}

TEST_F(ScriptReader, StaleBytesBehindTheEndAreNotScript)
{
    /* A first read of a long script leaves bytes in the buffer; a short
     * script read later must not take them as its continuation. */
    ScriptBuilder script;
    script.pad_to(1100).raw(std::string("\x03\x02" "Cap", 5));   /* cut inside the caption */
    fake.script = script.bytes;
    memset(script_buffer, 0, SCRIPT_BUFFER_SIZE);   /* zeros would end any string */
    EXPECT_EQ(run_script(), RUN_ABORTED);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "Corrupt installation file.");
}

} // namespace

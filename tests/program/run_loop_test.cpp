/*
 * run_loop_test.cpp: the run loop's dispatch, its ends (end of script,
 * corrupt records, cancel, full disk), OP_MESSAGE's answers and the skipping
 * of conditional blocks.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/interpreter.h"
#include "fake_windows.h"
#include "tests/scenario/script_builder.h"

namespace {

class RunLoop : public ::testing::Test {
protected:
    void SetUp() override { reset_fake(); }
    int run(const ScriptBuilder &script, std::initializer_list<int> answers = {})
    {
        fake.script = script.bytes;
        fake.answers.assign(answers.begin(), answers.end());
        return run_script();
    }
    std::vector<std::string> captions() const
    {
        std::vector<std::string> out;
        for (const FakeMessageBox &b : fake.boxes)
            out.push_back(b.caption);
        return out;
    }
};

typedef std::vector<std::string> Captions;

TEST_F(RunLoop, EndsOfAScript)
{
    ScriptBuilder none;
    ScriptBuilder without_end;
    without_end.message(MESSAGE_OK, "A", "a");
    ScriptBuilder with_end;
    with_end.message(MESSAGE_OK, "A", "a").end_script().message(MESSAGE_OK, "B", "never");
    EXPECT_EQ(run(none), RUN_FINISHED);
    EXPECT_TRUE(fake.boxes.empty());
    reset_fake();
    EXPECT_EQ(run(without_end), RUN_FINISHED);
    EXPECT_EQ(captions(), Captions{"A"});
    reset_fake();
    EXPECT_EQ(run(with_end), RUN_FINISHED);
    EXPECT_EQ(captions(), Captions{"A"});
}

TEST_F(RunLoop, EveryRecordKindReachesItsHandler)
{
    ScriptBuilder script;
    script.record(OP_FILE_COPY, std::string(13, '\0'), {"C:\\A", ""})
        .record(OP_PROMPT, std::string(1, '\0'), {"", "", "%A%", "", ""})
        .record(OP_PROGMAN_COMMAND, "", {"[x]"})
        .record(OP_EDIT_INI, "", {"", "s", "k=v"})
        .record(OP_SHOW_BITMAP, std::string(13, '\0'), {})
        .record(OP_RUN_PROGRAM, std::string(1, '\0'), {"P", ""})
        .end_block()
        .call_dll(0, "D", "F", "")
        .record(OP_ADD_REGDB, "", {"k", "v"})
        .record(OP_DELETE_FILE, std::string(1, '\0'), {"C:\\B"})
        .progman_open()
        .progman_close();
    ASSERT_EQ(run(script), RUN_FINISHED);
    std::vector<int> expected = {OP_FILE_COPY,   OP_PROMPT,   OP_PROGMAN_COMMAND, OP_EDIT_INI,
                                 OP_SHOW_BITMAP, OP_RUN_PROGRAM, OP_CALL_DLL,     OP_ADD_REGDB,
                                 OP_DELETE_FILE, OP_PROGMAN_OPEN, OP_PROGMAN_CLOSE};
    EXPECT_EQ(fake.handled, expected);
    EXPECT_EQ(fake.update_windows, 12) << "after every record, OP_END_BLOCK included";
    EXPECT_EQ(fake.pumps, 12);
}

TEST_F(RunLoop, InvalidOpcodesAreACorruptScript)
{
    for (int opcode : {1, 14, 100, 126, 128, 200, 255}) {
        reset_fake();
        ScriptBuilder script;
        script.progman_open().u8((uint8_t)opcode).str("").str("").progman_close();
        EXPECT_EQ(run(script), RUN_ABORTED) << opcode;
        EXPECT_EQ(fake.handled, std::vector<int>{OP_PROGMAN_OPEN}) << opcode;
        ASSERT_EQ(fake.boxes.size(), 1u) << opcode;
        EXPECT_EQ(fake.boxes[0].owner, main_window);
        EXPECT_EQ(fake.boxes[0].caption, "Error");
        EXPECT_EQ(fake.boxes[0].text, "Corrupt installation file.");
        EXPECT_EQ(fake.boxes[0].type, (UINT)MB_OK);
        EXPECT_EQ(fake.boxes[0].reports, W16_BOX_ERROR) << "an error box tells the host how the run ends";
    }
}

TEST_F(RunLoop, HandlersEndTheRunAtOnce)
{
    for (int result : {RUN_ABORTED, RUN_FINISHED}) {
        reset_fake();
        fake.handler_result = result;
        ScriptBuilder script;
        script.progman_open().progman_close();
        EXPECT_EQ(run(script), result);
        EXPECT_EQ(fake.handled, std::vector<int>{OP_PROGMAN_OPEN});
        EXPECT_EQ(fake.update_windows, 0);
    }
}

TEST_F(RunLoop, CancelAndFullDiskStopBeforeTheNextRecord)
{
    for (int16_t *flag : {&cancel_requested, &disk_full}) {
        reset_fake();
        ScriptBuilder script;
        script.progman_open().progman_close();
        fake.script = script.bytes;
        *flag = 1;
        EXPECT_EQ(run_script(), RUN_CONTINUE);
        EXPECT_TRUE(fake.handled.empty());
        *flag = 0;
        EXPECT_EQ(run_script(), RUN_FINISHED) << "a later call goes on where the run stopped";
        EXPECT_EQ(fake.handled, (std::vector<int>{OP_PROGMAN_OPEN, OP_PROGMAN_CLOSE}));
    }
}

TEST_F(RunLoop, MessageBoxTypesAndAnswers)
{
    struct Case {
        int type;
        int answer;
        UINT box;
        int result;
        Captions shown;
    } cases[] = {
        {MESSAGE_OK_CANCEL, IDOK, MB_OKCANCEL, RUN_FINISHED, {"Q", "in", "after"}},
        {MESSAGE_OK_CANCEL, IDCANCEL, MB_OKCANCEL, RUN_ABORTED, {"Q"}},
        {MESSAGE_YES_NO_CANCEL, IDYES, MB_YESNOCANCEL, RUN_FINISHED, {"Q", "in", "after"}},
        {MESSAGE_YES_NO_CANCEL, IDNO, MB_YESNOCANCEL, RUN_FINISHED, {"Q", "after"}},
        {MESSAGE_YES_NO_CANCEL, IDCANCEL, MB_YESNOCANCEL, RUN_ABORTED, {"Q"}},
        {MESSAGE_OK, IDOK, MB_OK, RUN_FINISHED, {"Q", "in", "after"}},
        {MESSAGE_YES_NO, IDYES, MB_YESNO, RUN_FINISHED, {"Q", "in", "after"}},
        {MESSAGE_YES_NO, IDNO, MB_YESNO, RUN_FINISHED, {"Q", "after"}},
    };
    for (const Case &c : cases) {
        reset_fake();
        ScriptBuilder script;
        script.message(c.type, "Q", "text").message(MESSAGE_OK, "in", "").end_block().message(MESSAGE_OK, "after", "");
        EXPECT_EQ(run(script, {c.answer}), c.result) << "type " << c.type << " answer " << c.answer;
        EXPECT_EQ(captions(), c.shown) << "type " << c.type << " answer " << c.answer;
        EXPECT_EQ(fake.boxes[0].type, c.box);
        EXPECT_EQ(fake.boxes[0].reports, 0) << "the script's own questions are no outcome";
    }
}

TEST_F(RunLoop, MessageTextIsExpandedAndTheCaptionIsNot)
{
    ScriptBuilder script;
    script.message(MESSAGE_OK, "%WIN%", "Install into %WIN%?");
    ASSERT_EQ(run(script), RUN_FINISHED);
    EXPECT_EQ(fake.boxes[0].caption, "%WIN%");
    EXPECT_EQ(fake.boxes[0].text, "Install into C:\\WINDOWS?");
}

TEST_F(RunLoop, MessageBoxesBelongToTheProgressDialogOnceItExists)
{
    ScriptBuilder script;
    script.message(MESSAGE_OK, "A", "");
    ASSERT_EQ(run(script), RUN_FINISHED);
    EXPECT_EQ(fake.boxes[0].owner, main_window);
    reset_fake();
    progress_dialog = 77;
    ASSERT_EQ(run(script), RUN_FINISHED);
    EXPECT_EQ(fake.boxes[0].owner, 77);
}

TEST_F(RunLoop, NestedBlocks)
{
    ScriptBuilder script;
    script.message(MESSAGE_YES_NO, "outer", "")
        .message(MESSAGE_YES_NO, "inner", "")
        .message(MESSAGE_OK, "in inner", "")
        .end_block()
        .message(MESSAGE_OK, "in outer", "")
        .end_block()
        .message(MESSAGE_OK, "after", "");
    struct Case {
        std::initializer_list<int> answers;
        Captions shown;
    } cases[] = {
        {{IDYES, IDYES}, {"outer", "inner", "in inner", "in outer", "after"}},
        {{IDYES, IDNO}, {"outer", "inner", "in outer", "after"}},
        {{IDNO}, {"outer", "after"}},
    };
    for (const Case &c : cases) {
        reset_fake();
        EXPECT_EQ(run(script, c.answers), RUN_FINISHED);
        EXPECT_EQ(captions(), c.shown);
    }
}

TEST_F(RunLoop, WhatASkipCountsAsOpeningABlock)
{
    /* Inside a skipped block only messages with a No button and calls with
     * flags 2 open blocks of their own. */
    ScriptBuilder script;
    script.message(MESSAGE_YES_NO, "Q", "")
        .message(MESSAGE_OK_CANCEL, "a", "")
        .message(MESSAGE_OK, "b", "")
        .call_dll(CALL_IGNORE_RESULT, "X", "F", "")
        .call_dll(CALL_ABORT_IF_NONZERO, "X", "F", "")
        .call_dll(3, "X", "F", "")
        .message(MESSAGE_YES_NO_CANCEL, "c", "")
        .call_dll(CALL_SKIP_IF_ZERO, "X", "F", "")
        .end_block()
        .end_block()
        .end_block()
        .message(MESSAGE_OK, "after", "");
    EXPECT_EQ(run(script, {IDNO}), RUN_FINISHED);
    EXPECT_EQ(captions(), (Captions{"Q", "after"}));
    EXPECT_TRUE(fake.handled.empty());
}

TEST_F(RunLoop, ANoWithoutItsEndOfBlockFinishesTheRun)
{
    ScriptBuilder script;
    script.message(MESSAGE_OK, "first", "").message(MESSAGE_YES_NO, "Q", "").message(MESSAGE_OK, "never", "");
    EXPECT_EQ(run(script, {IDOK, IDNO}), RUN_FINISHED);
    EXPECT_EQ(captions(), (Captions{"first", "Q"}));
    reset_fake();
    script.end_script();
    EXPECT_EQ(run(script, {IDOK, IDNO}), RUN_FINISHED);
}

TEST_F(RunLoop, SkipAcrossRefills)
{
    /* The block runs from about 1000 bytes in to about 5000, with a nested
     * block whose end lies behind a refill; records inside it never run. */
    ScriptBuilder script;
    script.pad_to(1000).message(MESSAGE_YES_NO, "Q", "");
    script.filler(900).progman_open().message(MESSAGE_YES_NO, "nested", "").filler(1000).filler(700);
    script.pad_to(3070).end_block().progman_open();
    script.filler(1024).filler(1000).progman_close().end_block().message(MESSAGE_OK, "after", "");
    EXPECT_EQ(run(script, {IDNO}), RUN_FINISHED);
    EXPECT_EQ(captions(), (Captions{"Q", "after"}));
    EXPECT_GT(fake.read_sizes.size(), 2u);
    for (int op : fake.handled)
        EXPECT_EQ(op, OP_PROGMAN_COMMAND) << "only the fillers in front of the block run";
}

TEST_F(RunLoop, SkipStopsAtAnInvalidOpcodeWhichIsThenCorrupt)
{
    for (int opcode : {1, 14, 126, 128, 255}) {
        reset_fake();
        ScriptBuilder script;
        script.message(MESSAGE_YES_NO, "Q", "").progman_open().u8((uint8_t)opcode).end_block().message(
            MESSAGE_OK, "after", "");
        EXPECT_EQ(run(script, {IDNO}), RUN_ABORTED) << opcode;
        EXPECT_EQ(captions(), (Captions{"Q", "Error"})) << opcode;
        EXPECT_EQ(fake.boxes[1].text, "Corrupt installation file.");
    }
}

TEST_F(RunLoop, SkipOverADamagedRecordIsCorrupt)
{
    ScriptBuilder script;
    script.message(MESSAGE_YES_NO, "Q", "").raw(std::string("\x05\0abc", 5));
    EXPECT_EQ(run(script, {IDNO}), RUN_ABORTED);
    EXPECT_EQ(captions(), (Captions{"Q", "Error"}));
}

/* Damaged scripts of every kind end the run without reading outside the
 * script buffer (the sanitizer build watches) and without looping: random
 * records, some valid and many not, with random answers to the boxes. */
TEST_F(RunLoop, RandomScriptsEndCleanly)
{
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 400; round++) {
        reset_fake();
        ScriptBuilder script;
        size_t target = 1 + next(6000);
        while (script.size() < target) {
            switch (next(40) == 0 ? 4 + next(2) : next(4)) {
            case 0: script.message((int)next(4), "c", std::string(next(1500), 'x')); break;
            case 1: script.end_block(); break;
            case 2: script.call_dll((uint8_t)next(4), "d", "f", ""); break;
            case 3: script.filler(2 + next(1100)); break;
            case 4: script.u8((uint8_t)next(256)); break;
            default: script.raw(std::string(next(40), (char)next(256))); break;
            }
        }
        if (next(2))
            script.bytes.resize(next((uint32_t)script.size()) + 1);
        for (int a = 0; a < 64; a++)
            fake.answers.push_back(std::initializer_list<int>{IDOK, IDYES, IDNO, IDNO, IDOK, IDYES, IDNO, IDCANCEL}
                                       .begin()[next(8)]);
        fake.script = script.bytes;
        int result = run_script();
        EXPECT_TRUE(result == RUN_FINISHED || result == RUN_ABORTED) << "round " << round;
        EXPECT_LT(fake.boxes.size(), 200u);
    }
}

} // namespace

/*
 * program_instance_test.cpp: start-up in the test's own process, where a
 * previous instance of the program can be stood in for: the class is
 * registered only by the first instance, and a registration that fails ends
 * the program at once.
 *
 * The program file is C:\SETUP.EXE holding an archive at offset 0 whose
 * script shows one message box. Start-up frees the decoder's buffers at its
 * end, so these runs have a test program of their own.
 */
#include "core/archive_offset.h"
#include "program/startup.h"
#include "install_fixture.h"
#include "screen/main_window.h"

namespace {

class ProgramInstance : public InstallTest {
protected:
    void SetUp() override
    {
        InstallTest::SetUp();
        std::string script(13, '\0');
        script[0] = 0x04;                       /* position 4, no pacing */
        script += std::string("Instance Setup") + '\0' + '\0';
        script += std::string(1, (char)OP_MESSAGE) + (char)MESSAGE_OK + "Hello" + '\0' + "from the run" + '\0';
        std::string compressed = deflate_raw(script);
        std::string file(4, '\0');
        put_u32((uint8_t *)file.data(), (uint32_t)compressed.size());
        write_host(drive_c + "/SETUP.EXE", file + compressed);
        archive_offset_field.offset = 0;
        /* The state a program starts with: start-up allocates the decoder's
         * buffers itself. */
        free_decoder_buffers();
        volume_handle = HFILE_ERROR;
        log_handle = HFILE_ERROR;
        current_record = nullptr;
        main_window = 0;
        progress_dialog = 0;
        pace_extraction = 1;
    }

    void TearDown() override
    {
        UnregisterClass(MAIN_CLASS_NAME, W16_PROGRAM_INSTANCE);
        InstallTest::TearDown();
    }
};

TEST_F(ProgramInstance, OnlyTheFirstInstanceRegistersTheClass)
{
    struct Case {
        const char *what;
        bool registered_before;     /* a previous instance registered the class */
        HINSTANCE previous;
        bool window_created;
    } cases[] = {
        {"first instance", false, 0, true},
        {"later instance, the class registered by the first", true, W16_PROGRAM_INSTANCE, true},
        /* Were the class registered again, the window would be created. */
        {"later instance, no class", false, W16_PROGRAM_INSTANCE, false},
        /* RegisterClass refuses a class that exists: the program ends. */
        {"first instance, the class taken", true, 0, false},
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        if (c.registered_before) {
            ASSERT_NE(register_main_class(W16_PROGRAM_INSTANCE), 0) << c.what;
        }
        char command_line[] = "";
        EXPECT_EQ(installer_main(W16_PROGRAM_INSTANCE, c.previous, command_line, SW_SHOWNORMAL),
                  c.window_created ? W16_EXIT_FINISHED : W16_EXIT_ABORTED)
            << c.what << ": a start-up that cannot go on is no finished install";

        bool created = false;
        for (const std::string &line : trace_lines("window-create"))
            created |= line.find("class:MIRDInstall") != std::string::npos;
        EXPECT_EQ(created, c.window_created) << c.what;
        std::vector<std::string> boxes = trace_lines("msgbox");
        std::string shown;
        for (const std::string &box : boxes)
            shown += box + "\n";
        ASSERT_EQ(boxes.size(), c.window_created ? 1u : 0u) << c.what << "\n" << shown;
        if (c.window_created) {
            EXPECT_NE(boxes[0].find("text=\"from the run\""), std::string::npos) << boxes[0];
        }
        EXPECT_TRUE(entries(drive_c + "/windows/temp").empty()) << c.what << ": no script file is left";
    }
}

} // namespace

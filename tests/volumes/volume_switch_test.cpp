/*
 * volume_switch_test.cpp: the volume switch in process, over real volume
 * files of a temporary prefix: reading on through volumes in the program's
 * directory, the disk prompt when one is missing (its texts, the directory
 * it shows, the answer's backslash, retries, Cancel), volume file names,
 * the end of the last volume, a read that fails in a full volume, the value
 * buffer kept, seeks forward past volumes and back into earlier ones.
 */
#include "raw_deflate.h"
#include "volume_fixture.h"

#include <fstream>
#include <sstream>

namespace {

const uint32_t V = 40000; /* a volume holds a full chunk and a part of one */

const char *const PROGRAM = "C:\\DISKS\\SETUP.EXE";
const char *const DEST = "C:\\APP\\README.TXT";

std::string disk_text(int number)
{
    return "\nPlace installation disk #" + std::to_string(number) +
           " into the floppy drive and press the OK button.";
}

/* One chunk as the reader got it: which volume it came from, how long. */
struct Chunk {
    uint32_t base;
    uint16_t count;
    bool operator==(const Chunk &o) const { return base == o.base && count == o.count; }
};

std::ostream &operator<<(std::ostream &out, const Chunk &c)
{
    return out << "{" << c.base << ", " << c.count << "}";
}

/* Reads chunk by chunk until the reader reports -1. */
std::vector<Chunk> read_chunks(uint32_t member_length, Bytes &data)
{
    std::vector<Chunk> chunks;
    input_handle = volume_handle;
    member_remaining = member_length;
    input_index = input_count = 0;
    for (;;) {
        int16_t first = next_byte();
        if (first < 0)
            break;
        chunks.push_back({volume_base, input_count});
        data.insert(data.end(), input_buffer, input_buffer + input_count);
        input_index = input_count;
    }
    return chunks;
}

/* The value buffer as a caller leaves it: a destination path, and bytes
 * behind its terminator that must come back too. */
void fill_value(char *value)
{
    Bytes noise = pattern_bytes(VALUE_BUFFER_SIZE, 77);
    memcpy(value, noise.data(), VALUE_BUFFER_SIZE);
    strcpy(value, DEST);
}

Bytes raw_deflate(const Bytes &data) { return deflate_raw_bytes(data.data(), data.size(), 9); }

} // namespace

TEST_F(VolumeTest, ThreeVolumesAreReadStartToEndFromTheProgramsDirectory)
{
    volume_size = V;
    Bytes archive = pattern_bytes(3 * V - 5000, 1);
    write_volumes(archive, V);
    open_volume(PROGRAM, 0, 0);
    fill_value(value);
    char before[VALUE_BUFFER_SIZE];
    memcpy(before, value, sizeof before);

    /* The member claims more than the archive holds: after the short last
     * volume the input ends without a look for a fourth. */
    Bytes data;
    std::vector<Chunk> chunks = read_chunks((uint32_t)archive.size() + 1000, data);
    EXPECT_EQ(chunks, (std::vector<Chunk>{{0, 32768}, {0, V - 32768}, {V, 32768}, {V, V - 32768},
                                          {2 * V, 32768}, {2 * V, V - 5000 - 32768}}));
    EXPECT_TRUE(data == archive);
    EXPECT_TRUE(prompts_shown.empty());
    EXPECT_EQ(member_remaining, 1000u);
    EXPECT_EQ(stream_pos, archive.size());
    EXPECT_EQ(archive_position(), archive.size());
    EXPECT_EQ(memcmp(value, before, sizeof before), 0);
    EXPECT_EQ(cancel_requested, 0);
}

TEST_F(VolumeTest, AMemberDecodesAcrossVolumesInTheMiddleOfItsBlocks)
{
    /* Data of few distinct bytes: Huffman-coded blocks, which the volume
     * ends cut in the middle. */
    Bytes plain = pattern_bytes(240000, 2);
    for (auto &b : plain)
        b = (uint8_t)('a' + (b & 15));
    Bytes member = raw_deflate(plain);
    ASSERT_GT(member.size(), 2 * V);
    Bytes archive(1234 + member.size() + 300, 0xA5);
    memset(archive.data(), 0x5A, 1234);
    memcpy(archive.data() + 1234, member.data(), member.size());
    volume_size = V;
    write_volumes(archive, V);
    open_volume(PROGRAM, 0, 1234);

    HFILE out = _lcreat("C:\\OUT.BIN", 0);
    ASSERT_NE(out, HFILE_ERROR);
    EXPECT_EQ(decode_member(volume_handle, out, (uint32_t)member.size()), DECODE_OK);
    _lclose(out);
    std::ifstream in(drive_c + "/OUT.BIN", std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_TRUE(got.str() == std::string(plain.begin(), plain.end()));
    EXPECT_TRUE(prompts_shown.empty());
    EXPECT_EQ(volume_base, (uint32_t)((1234 + member.size() - 1) / V) * V);
}

/* Volumes of a few hundred bytes end the decoder's input chunk every few
 * hundred bytes, in the middle of codes: every decoding loop takes the chunk
 * to its last byte and goes on in the next volume. */
TEST_F(VolumeTest, EveryDecodingLoopDecodesAcrossShortVolumes)
{
    const uint32_t small = 333;
    Bytes plain = pattern_bytes(60000, 3);
    for (size_t i = 0; i < plain.size(); i++)
        plain[i] = (uint8_t)(i % 700 < 350 ? 'a' + (plain[i] & 7) : "windows directory "[i % 18]);
    Bytes member = raw_deflate(plain);
    ASSERT_GT(member.size(), 40 * small);
    Bytes archive(100 + member.size(), 0x5A);
    memcpy(archive.data() + 100, member.data(), member.size());
    volume_size = small;
    write_volumes(archive, small);

    for (int loop : {DECODE_LOOP_AUTO, DECODE_LOOP_GENERIC, DECODE_LOOP_READER_ONLY}) {
        decode_loop_choice = loop;
        volume_base = 0;
        open_volume(PROGRAM, 0, 100);
        HFILE out = _lcreat("C:\\OUT.BIN", 0);
        ASSERT_NE(out, HFILE_ERROR);
        EXPECT_EQ(decode_member(volume_handle, out, (uint32_t)member.size()), DECODE_OK) << loop;
        _lclose(out);
        std::ifstream in(drive_c + "/OUT.BIN", std::ios::binary);
        std::stringstream got;
        got << in.rdbuf();
        EXPECT_TRUE(got.str() == std::string(plain.begin(), plain.end())) << loop;
        EXPECT_EQ(member_remaining, 0u) << loop;
        EXPECT_EQ(volume_base, (uint32_t)((archive.size() - 1) / small) * small) << loop;
    }
    decode_loop_choice = DECODE_LOOP_AUTO;
    EXPECT_TRUE(prompts_shown.empty());
}

TEST_F(VolumeTest, AMissingVolumeIsAskedForUntilItsDirectoryIsNamed)
{
    struct Case {
        const char *name;
        std::vector<PromptAnswer> answers;
        std::vector<std::string> values_shown; /* the edit field's text at each prompt */
    } cases[] = {
        {"answer without a backslash", {{"C:\\OTHER", IDOK}}, {"C:\\DISKS\\"}},
        {"answer with a backslash", {{"C:\\OTHER\\", IDOK}}, {"C:\\DISKS\\"}},
        {"wrong directory first", {{"C:\\NOWHERE", IDOK}, {"c:\\other", IDOK}}, {"C:\\DISKS\\", "C:\\NOWHERE\\"}},
        {"field left as shown, then another", {{nullptr, IDOK}, {"C:\\OTHER", IDOK}},
         {"C:\\DISKS\\", "C:\\DISKS\\"}},
    };
    volume_size = V;
    Bytes archive = pattern_bytes(3 * V - 5000, 3);
    std::vector<Bytes> volumes = write_volumes(archive, V);
    /* Volume 2 lies elsewhere; volume 3 is in the program's directory, where
     * the next switch looks first again. */
    remove_c("DISKS/SETUP.W02");
    write_c("OTHER/SETUP.W02", volumes[1]);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompts_shown.clear();
        prompt_answers.assign(c.answers.begin(), c.answers.end());
        fill_value(value);
        char before[VALUE_BUFFER_SIZE];
        memcpy(before, value, sizeof before);
        open_volume(PROGRAM, 0, 0);

        Bytes data;
        read_chunks((uint32_t)archive.size(), data);
        EXPECT_TRUE(data == archive);
        ASSERT_EQ(prompts_shown.size(), c.values_shown.size());
        for (size_t i = 0; i < prompts_shown.size(); i++) {
            EXPECT_EQ(prompts_shown[i].title, "Insert New Disk");
            EXPECT_EQ(prompts_shown[i].label, "Source Pathname:");
            EXPECT_EQ(prompts_shown[i].description, disk_text(2));
            EXPECT_EQ(prompts_shown[i].value, c.values_shown[i]);
        }
        EXPECT_TRUE(prompt_answers.empty());
        EXPECT_EQ(memcmp(value, before, sizeof before), 0);
        EXPECT_EQ(cancel_requested, 0);
        EXPECT_EQ(volume_base, 2 * V);
    }
}

TEST_F(VolumeTest, VolumeFileNamesOverwriteTheLastThreeCharacters)
{
    struct Case {
        const char *program;
        int16_t number;
        const char *expected; /* nullptr: does not fit */
        int size;
    } cases[] = {
        {"SETUP.EXE", 1, "SETUP.W01", 260},
        {"SETUP.EXE", 2, "SETUP.W02", 260},
        {"SETUP.EXE", 9, "SETUP.W09", 260},
        {"SETUP.EXE", 99, "SETUP.W99", 260},
        {"SETUP.EXE", 100, "SETUP.W100", 260},
        {"SETUP.EXE", 1234, "SETUP.W1234", 260},
        {"INSTALL", 3, "INSTW03", 260},
        {"ABC", 2, "W02", 260},
        {"AB", 2, "W02", 260},
        {"", 2, "W02", 260},
        {"SETUP.EXE", 100, "SETUP.W100", 11},
        {"SETUP.EXE", 100, nullptr, 10},
        {"SETUP.EXE", 2, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.number));
        char name[300];
        memset(name, '#', sizeof name);
        int length = volume_file_name(name, c.size, c.program, c.number);
        if (c.expected) {
            EXPECT_EQ(length, (int)strlen(c.expected));
            EXPECT_STREQ(name, c.expected);
        } else {
            EXPECT_EQ(length, -1);
            EXPECT_EQ(name[0], '#');
        }
    }
}

TEST_F(VolumeTest, TheVolumeNumberComesFromSigned32BitDivision)
{
    struct Case {
        uint32_t position, size;
        int16_t expected;
    } cases[] = {
        {0, V, 1},
        {V - 1, V, 1},
        {V, V, 2},
        {99 * V + 7, V, 100},
        {32766u * 10 + 9, 10, 32767},
        {32767u * 10, 10, 0},                   /* volume 32768: beyond 16 bits */
        {0x7FFFFFFFu, 1, 0},
        {0x7FFFFFFFu, 0x7FFFFFFFu, 2},
        {0x80000000u, 1000, 0},                 /* negative positions */
        {0xFFFFFFFFu, V, 0},
        {1000, 0, 0},                           /* no volumes */
        {1000, 0x80000000u, 0},                 /* no file is that long */
    };
    for (const Case &c : cases)
        EXPECT_EQ(volume_number_at(c.position, c.size), c.expected) << c.position << " / " << c.size;
}

TEST_F(VolumeTest, TheHundredthVolumeHasAFourCharacterExtension)
{
    volume_size = 10;
    write_c("DISKS/SETUP.EXE", Bytes(10, 1));
    write_c("DISKS/SETUP.W99", Bytes(10, 99));
    write_c("DISKS/SETUP.W10", Bytes(10, 0xEE)); /* a cut name must not be taken */
    write_c("DISKS/SETUP.W100", Bytes{100, 101, 102, 103, 104, 105, 106});
    open_volume("C:\\DISKS\\SETUP.W99", 98 * 10, 99 * 10);
    EXPECT_EQ(read_stream(5), (Bytes{100, 101, 102, 103, 104}));
    EXPECT_EQ(volume_base, 990u);
    EXPECT_TRUE(prompts_shown.empty());

    /* Missing, it is asked for by its number. */
    remove_c("DISKS/SETUP.W100");
    open_volume("C:\\DISKS\\SETUP.W99", 98 * 10, 99 * 10);
    EXPECT_TRUE(read_stream(5).empty());
    ASSERT_EQ(prompts_shown.size(), 1u);
    EXPECT_EQ(prompts_shown[0].description, disk_text(100));
}

TEST_F(VolumeTest, AVolumeOfAnotherLengthEndsTheInputWithoutAPrompt)
{
    struct Case {
        const char *name;
        uint32_t length;    /* of the current volume */
        uint32_t base;      /* its first logical position */
        const char *file;
    } cases[] = {
        {"short last volume", V - 5000, 2 * V, "DISKS/SETUP.W03"},
        {"volume longer than the size", V + 1, V, "DISKS/SETUP.W02"},
        {"program file shorter than the size", 5000, 0, "DISKS/SETUP.EXE"},
    };
    volume_size = V;
    /* Further volumes exist, and must not be looked at. */
    write_c("DISKS/SETUP.W04", Bytes(100, 4));
    write_c("DISKS/SETUP.W03", Bytes(100, 3));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompts_shown.clear();
        write_c(c.file, Bytes(c.length, 0x33));
        std::string dos = "C:\\" + std::string(c.file);
        for (char &ch : dos)
            if (ch == '/')
                ch = '\\';
        open_volume(dos.c_str(), c.base, c.base + c.length);
        HFILE current = volume_handle;
        EXPECT_TRUE(read_stream(100).empty());
        EXPECT_TRUE(prompts_shown.empty());
        EXPECT_EQ(volume_handle, current);
        EXPECT_EQ(input_handle, current);
        EXPECT_EQ(volume_base, c.base);
        EXPECT_EQ(stream_pos, c.base + c.length);
        EXPECT_EQ(member_remaining, 100u);
        EXPECT_EQ(archive_position(), c.base + c.length);
    }
}

TEST_F(VolumeTest, AReadFailingInAFullVolumeLooksForThatVolumeAgain)
{
    volume_size = V;
    Bytes archive = pattern_bytes(2 * V + 100, 4);
    std::vector<Bytes> volumes = write_volumes(archive, V);
    write_c("COPY/SETUP.W01", volumes[0]);
    set_faults("read_fail=*\\SETUP.EXE");

    /* The program file: volume 1 is looked for as SETUP.W01 and asked for
     * as disk #1. */
    prompt_answers = {{"C:\\COPY", IDOK}};
    open_volume(PROGRAM, 0, 20000);
    Bytes got = read_stream(100);
    EXPECT_TRUE(got == Bytes(archive.begin() + 20000, archive.begin() + 20100));
    ASSERT_EQ(prompts_shown.size(), 1u);
    EXPECT_EQ(prompts_shown[0].description, disk_text(1));
    EXPECT_EQ(prompts_shown[0].value, "C:\\DISKS\\");
    EXPECT_EQ(volume_base, 0u);
    EXPECT_EQ(cancel_requested, 0);

    /* A later volume is found again under its own name; its read fails
     * again and the input ends, the volume left current. */
    set_faults("read_fail=*.W02");
    prompts_shown.clear();
    open_volume("C:\\DISKS\\SETUP.W02", V, V + 500);
    EXPECT_TRUE(read_stream(100).empty());
    EXPECT_TRUE(prompts_shown.empty());
    EXPECT_NE(volume_handle, HFILE_ERROR);
    EXPECT_EQ(input_handle, volume_handle);
    EXPECT_EQ(volume_base, V);
    EXPECT_EQ(stream_pos, V + 500);
}

TEST_F(VolumeTest, CancelInTheDiskPromptPutsTheValueBufferBack)
{
    struct Case {
        const char *name;
        PromptAnswer answer;
    } cases[] = {
        {"Cancel after typing a path", {"C:\\TYPED\\PATH", IDCANCEL}},
        {"Cancel with the field as shown", {nullptr, IDCANCEL}},
        {"the dialog could not be created", {nullptr, -1}},
        {"another result", {"C:\\TYPED", 0}},
    };
    volume_size = V;
    write_c("DISKS/SETUP.EXE", pattern_bytes(V, 5));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cancel_requested = 0;
        prompts_shown.clear();
        prompt_answers = {c.answer};
        fill_value(value);
        char before[VALUE_BUFFER_SIZE];
        memcpy(before, value, sizeof before);
        open_volume(PROGRAM, 0, V);

        EXPECT_TRUE(read_stream(100).empty());
        EXPECT_EQ(prompts_shown.size(), 1u);
        EXPECT_EQ(cancel_requested, 1);
        EXPECT_EQ(memcmp(value, before, sizeof before), 0);
        EXPECT_EQ(volume_handle, HFILE_ERROR);
        EXPECT_EQ(input_handle, HFILE_ERROR);
        EXPECT_EQ(volume_base, V);
        EXPECT_EQ(stream_pos, V);
        EXPECT_EQ(member_remaining, 100u);
        EXPECT_EQ(archive_position(), V); /* what the progress bar shows */
    }
}

TEST_F(VolumeTest, TheValueBufferComesBackWhateverTheNewVolumeYields)
{
    struct Case {
        const char *name;
        Bytes second;       /* volume 2's content */
        size_t expected;    /* bytes read */
    } cases[] = {
        {"volume with data", Bytes(500, 0x22), 100},
        {"empty volume", Bytes(), 0},
    };
    volume_size = V;
    write_c("DISKS/SETUP.EXE", pattern_bytes(V, 6));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_c("OTHER/SETUP.W02", c.second);
        prompts_shown.clear();
        prompt_answers = {{"C:\\OTHER", IDOK}};
        fill_value(value);
        char before[VALUE_BUFFER_SIZE];
        memcpy(before, value, sizeof before);
        open_volume(PROGRAM, 0, V);

        EXPECT_EQ(read_stream(100).size(), c.expected);
        EXPECT_EQ(memcmp(value, before, sizeof before), 0);
        EXPECT_EQ(cancel_requested, 0);
        /* Either way the new volume is the current one. */
        EXPECT_NE(volume_handle, HFILE_ERROR);
        EXPECT_EQ(input_handle, volume_handle);
        EXPECT_EQ(volume_base, V);
        EXPECT_EQ(archive_position(), V + c.expected);
    }
}

TEST_F(VolumeTest, AMemberEndingWithItsVolumeNeedsNoSwitch)
{
    volume_size = V;
    Bytes program = pattern_bytes(V, 7);
    write_c("DISKS/SETUP.EXE", program);
    open_volume(PROGRAM, 0, V - 100);
    HFILE current = volume_handle;

    Bytes got = read_stream(100);
    EXPECT_TRUE(got == Bytes(program.end() - 100, program.end()));
    EXPECT_EQ(member_remaining, 0u);
    /* The decoder asks again: the member is used up, nothing is looked for
     * (volume 2 does not even exist). */
    EXPECT_EQ(next_byte(), -1);
    EXPECT_EQ(switch_volume(0), -1);
    EXPECT_TRUE(prompts_shown.empty());
    EXPECT_EQ(volume_handle, current);
    EXPECT_EQ(volume_base, 0u);
    EXPECT_EQ(stream_pos, V);
    EXPECT_EQ(archive_position(), V);
}

TEST_F(VolumeTest, SeeksReachLaterAndEarlierVolumes)
{
    volume_size = V;
    Bytes archive = pattern_bytes(3 * V - 5000, 8);
    write_volumes(archive, V);
    auto slice = [&](uint32_t at, uint32_t n) { return Bytes(archive.begin() + at, archive.begin() + at + n); };

    /* Forward past a whole volume: straight to volume 3, volume 2 unread
     * (and not even there). */
    std::string w02 = drive_c + "/DISKS/SETUP.W02";
    ASSERT_EQ(rename(w02.c_str(), (w02 + ".away").c_str()), 0);
    open_volume(PROGRAM, 0, 0);
    position_stream(2 * V + 10);
    EXPECT_TRUE(read_stream(50) == slice(2 * V + 10, 50));
    EXPECT_EQ(volume_base, 2 * V);
    ASSERT_EQ(rename((w02 + ".away").c_str(), w02.c_str()), 0);

    /* Back from the short last volume into volume 2, then into the program
     * file itself (not a file numbered 01). */
    position_stream(V + 5);
    EXPECT_TRUE(read_stream(50) == slice(V + 5, 50));
    EXPECT_EQ(volume_base, V);
    position_stream(100);
    EXPECT_TRUE(read_stream(50) == slice(100, 50));
    EXPECT_EQ(volume_base, 0u);
    EXPECT_TRUE(prompts_shown.empty());

    /* A volume missing on the way back is asked for like any other. */
    position_stream(2 * V + 7);
    EXPECT_TRUE(read_stream(10) == slice(2 * V + 7, 10));
    remove_c("DISKS/SETUP.W02");
    position_stream(V);
    EXPECT_TRUE(read_stream(10).empty());
    ASSERT_EQ(prompts_shown.size(), 1u);
    EXPECT_EQ(prompts_shown[0].description, disk_text(2));
    EXPECT_EQ(cancel_requested, 1);
}

TEST_F(VolumeTest, APositionNoVolumeHoldsEndsTheInput)
{
    volume_size = V;
    write_c("DISKS/SETUP.EXE", pattern_bytes(V, 9));
    open_volume(PROGRAM, 0, V);
    HFILE current = volume_handle;
    stream_pos = 0x80000000u; /* as a damaged record's data offset leaves it */
    EXPECT_EQ(switch_volume(100), -1);
    EXPECT_TRUE(prompts_shown.empty());
    EXPECT_EQ(volume_handle, current);
    EXPECT_EQ(volume_base, 0u);
}

TEST_F(VolumeTest, AVolumePathTooLongForItsBufferIsNotOpened)
{
    /* A program name of 200 characters behind a typed directory of 101: the
     * path would need 305 characters. It is never cut to fit; the prompt
     * asks again and a shorter directory is taken. */
    std::string stem(196, 'N');
    set_program("DISKS/" + stem + ".EXE");
    std::string long_dir = "C:\\" + std::string(98, 'D');
    volume_size = V;
    write_c("DISKS/" + stem + ".EXE", pattern_bytes(V, 10));
    write_c(long_dir.substr(3) + "/" + stem + ".W02", Bytes(50, 0x77));
    write_c("S/" + stem + ".W02", Bytes(50, 0x55));
    prompt_answers = {{long_dir.c_str(), IDOK}, {"C:\\S", IDOK}};
    open_volume(("C:\\DISKS\\" + stem + ".EXE").c_str(), 0, V);

    EXPECT_EQ(read_stream(10), Bytes(10, 0x55));
    ASSERT_EQ(prompts_shown.size(), 2u);
    EXPECT_EQ(prompts_shown[0].value, "C:\\DISKS\\");
    EXPECT_EQ(prompts_shown[1].value, long_dir + "\\");
    EXPECT_EQ(cancel_requested, 0);
}

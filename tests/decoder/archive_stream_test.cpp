/*
 * archive_stream_test.cpp: the chunk reader and the stream's positions over
 * a single volume: chunks of 32,768 bytes and the rest, the end of a member,
 * empty and failed reads, and the positions of script and data area.
 */
#include "decoder_fixture.h"

TEST_F(DecoderTest, AMemberLongerThanTwoChunksIsReadAsTwoFullChunksAndTheRest)
{
    const size_t lead = 123;
    BitWriter w;
    for (int i = 0; i < 3; i++)
        w.stored(i == 2, random_bytes(30000, 40 + i));
    ASSERT_EQ(w.bytes.size(), 90015u);
    std::vector<uint32_t> positions;
    pump_hook = [&](int) { positions.push_back(archive_position()); };
    open_archive(w.bytes, lead, Bytes(5000, 0x11));
    DecodeRun run = decode_open((uint32_t)w.bytes.size());
    EXPECT_EQ(run.result, DECODE_OK);
    EXPECT_EQ(run.output.size(), 90000u);

    /* Before each block: nothing read, one chunk, two chunks. */
    EXPECT_EQ(positions, (std::vector<uint32_t>{lead, lead + 32768, lead + 65536}));
    EXPECT_EQ(input_count, 90015 - 65536);
    EXPECT_EQ(member_remaining, 0u);
    EXPECT_EQ(archive_position(), lead + 90015);
    EXPECT_EQ(stream_pos, lead + 90015);

    /* The member is used up: a further fetch asks for nothing and gets -1,
     * changing nothing. */
    EXPECT_EQ(next_byte(), -1);
    EXPECT_EQ(stream_pos, lead + 90015);
    EXPECT_EQ(member_remaining, 0u);
    EXPECT_EQ(archive_position(), lead + 90015);
}

TEST_F(DecoderTest, WithOneVolumeLogicalPositionsAreFileOffsets)
{
    /* An archive at the stub's usual offset: the length field, a script of
     * five bytes, then the data area with one member at data offset 7. */
    const uint32_t archive = 0x65C0;
    Bytes member = zlib_raw(text_bytes("data area member"), 9, Z_DEFAULT_STRATEGY, 15);
    Bytes file(archive, 0);
    Bytes field = {5, 0, 0, 0};
    file.insert(file.end(), field.begin(), field.end());
    Bytes script = {1, 2, 3, 4, 5};
    file.insert(file.end(), script.begin(), script.end());
    file.insert(file.end(), 7, 0xEE);
    file.insert(file.end(), member.begin(), member.end());
    write_host("SETUP.EXE", file);
    volume_handle = _lopen("C:\\SETUP.EXE", OF_READ);
    ASSERT_NE(volume_handle, HFILE_ERROR);

    position_stream(archive);
    EXPECT_EQ(stream_pos, archive);
    EXPECT_EQ(archive_position(), archive);
    read_script_length();
    EXPECT_EQ(script_length, 5u);
    EXPECT_EQ(stream_pos, archive + 4);
    EXPECT_EQ(archive_position(), archive + 4);

    seek_data(7);
    EXPECT_EQ(stream_pos, archive + 4 + 5 + 7);
    EXPECT_EQ(archive_position(), archive + 4 + 5 + 7);
    DecodeRun run = decode_open((uint32_t)member.size());
    EXPECT_EQ(run.result, DECODE_OK);
    EXPECT_EQ(run.output, text_bytes("data area member"));
    EXPECT_EQ(archive_position(), file.size());
}

TEST_F(DecoderTest, AnEmptyOrFailedReadEndsTheInputAndChangesNothing)
{
    write_host("SHORT.BIN", Bytes(100, 0x5A));
    struct Case {
        const char *name;
        uint32_t volume_size;
        const char *faults;
        uint32_t position;
        uint32_t remaining;
    } cases[] = {
        {"end of the program file", 0, nullptr, 100, 50},
        {"end of a volume of a multi-volume archive", 1000, nullptr, 100, 50},
        {"failed read", 0, "read_fail=SHORT.BIN", 0, 50},
        {"failed read, multi-volume", 1000, "read_fail=SHORT.BIN", 0, 50},
        {"member used up", 0, nullptr, 10, 0},
        {"member used up, multi-volume", 1000, nullptr, 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.faults)
            set_faults(c.faults);
        volume_size = c.volume_size;
        volume_handle = _lopen("C:\\SHORT.BIN", OF_READ);
        ASSERT_NE(volume_handle, HFILE_ERROR);
        position_stream(c.position);
        input_handle = volume_handle;
        member_remaining = c.remaining;
        input_index = input_count = 0;
        uint32_t before = stream_pos;
        EXPECT_EQ(refill_input(), -1);
        EXPECT_EQ(stream_pos, before);
        EXPECT_EQ(member_remaining, c.remaining);
        EXPECT_EQ(archive_position(), c.position);
        EXPECT_EQ(next_byte(), -1);
        _lclose(volume_handle);
        volume_handle = HFILE_ERROR;
        unsetenv("W16_FAULTS");
        w16_kernel_reset();
    }
    volume_size = 0;
}

TEST_F(DecoderTest, AChunkEndsAtTheVolumeEndAndTheNextReadIsEmpty)
{
    /* A member that runs past the end of the file: the last chunk is what
     * the file has left, and the next refill comes back empty. */
    Bytes data = random_bytes(40000, 44);
    open_archive(data, 0);
    input_handle = volume_handle;
    member_remaining = 100000;
    input_index = input_count = 0;
    EXPECT_EQ(next_byte(), data[0]);
    EXPECT_EQ(input_count, STREAM_CHUNK_SIZE);
    input_index = input_count;
    EXPECT_EQ(next_byte(), data[32768]);
    EXPECT_EQ(input_count, 40000 - 32768);
    EXPECT_EQ(member_remaining, 100000u - 40000u);
    input_index = input_count;
    EXPECT_EQ(next_byte(), -1);
    EXPECT_EQ(stream_pos, 40000u);
}

TEST_F(DecoderTest, WithNoVolumeOpenThePositionIsTheVolumeBase)
{
    volume_handle = HFILE_ERROR;
    volume_base = 3u * 1457664u;
    EXPECT_EQ(archive_position(), 3u * 1457664u);
    volume_base = 0;
}

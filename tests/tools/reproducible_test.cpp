/*
 * reproducible_test.cpp: the same inputs pack into the same bytes, and
 * SOURCE_DATE_EPOCH makes file dates independent of when and where.
 */
#include <sys/time.h>

#include "core/script_format.h"
#include "tool_fixture.h"
#include "tools/common/installer_reader.h"

namespace {

class Reproducible : public ToolTest {
protected:
    void set_mtime(const std::string &name, time_t t)
    {
        struct timeval times[2] = {{t, 0}, {t, 0}};
        ASSERT_EQ(utimes(path(name).c_str(), times), 0);
    }
    /* The DOS date and time of each file record of an installer. */
    std::vector<std::pair<uint16_t, uint16_t>> stamps(const std::string &installer)
    {
        std::vector<std::pair<uint16_t, uint16_t>> out;
        Installer in;
        std::string error;
        EXPECT_TRUE(read_installer(path(installer), in, error)) << error;
        for (const ScriptRecord &r : in.parsed.records)
            if (r.opcode == OP_FILE_COPY)
                out.push_back({r.u16(10), r.u16(12)});
        return out;
    }
    std::string packer() const { return std::string("'") + PACK_EXE + "' m --stub stub.bin -q -o "; }
};

const time_t MTIME_1995 = 802008000;      /* 1995-06-01 12:00:00 UTC */
const time_t MTIME_2030 = 1893456000;     /* 2030-01-01 00:00:00 UTC */
const char *EPOCH_2020 = "1577836800";    /* 2020-01-01 00:00:00 UTC */

TEST_F(Reproducible, PackingTwiceGivesIdenticalBytes)
{
    write_bytes(path("pic.bmp"), make_bmp(8, 20, 10, 256));
    std::vector<uint8_t> noise(7000);
    uint32_t x = 99;
    for (uint8_t &b : noise)
        b = (uint8_t)((x = x * 1103515245 + 12345) >> 16);
    write_bytes(path("a.txt"), noise);
    write_text(path("b.txt"), "b");
    write_text(path("m"), "title T\nvolume-size 4000\nbitmap source=pic.bmp\n"
                          "file source=a.txt dest=C:\\A.TXT\nfile source=b.txt dest=C:\\B.TXT\n");
    ASSERT_EQ(shell(packer() + "ONE.EXE"), 0) << err;
    ASSERT_EQ(shell(packer() + "TWO.EXE"), 0) << err;
    for (const char *suffix : {"EXE", "W02", "W03"}) {
        std::vector<uint8_t> one = read_bytes(path(std::string("ONE.") + suffix));
        ASSERT_FALSE(one.empty()) << suffix;
        EXPECT_EQ(one, read_bytes(path(std::string("TWO.") + suffix))) << suffix;
    }
}

TEST_F(Reproducible, SourceDateEpochClampsLaterDatesAndTakesThemInUtc)
{
    write_text(path("old.txt"), "old");
    write_text(path("new.txt"), "new");
    set_mtime("old.txt", MTIME_1995);
    set_mtime("new.txt", MTIME_2030);
    write_text(path("m"), "file source=old.txt dest=C:\\OLD.TXT\nfile source=new.txt dest=C:\\NEW.TXT\n"
                          "file source=new.txt dest=C:\\SET.TXT date=2099-12-31 time=23:59:58\n");
    const std::pair<uint16_t, uint16_t> old_utc = {DOS_DATE(1995, 6, 1), DOS_TIME(12, 0, 0)},
                                        epoch = {DOS_DATE(2020, 1, 1), DOS_TIME(0, 0, 0)},
                                        given = {DOS_DATE(2099, 12, 31), DOS_TIME(23, 59, 58)};
    std::string env = std::string("SOURCE_DATE_EPOCH=") + EPOCH_2020;
    ASSERT_EQ(shell(env + " TZ=JST-9 " + packer() + "EAST.EXE"), 0) << err;
    ASSERT_EQ(shell(env + " TZ=EST5 " + packer() + "WEST.EXE"), 0) << err;
    EXPECT_EQ(stamps("EAST.EXE"), (std::vector<std::pair<uint16_t, uint16_t>>{old_utc, epoch, given}));
    EXPECT_EQ(read_bytes(path("EAST.EXE")), read_bytes(path("WEST.EXE")));

    /* Without it: the modification times in the local time zone. */
    ASSERT_EQ(shell("TZ=JST-9 " + packer() + "LOCAL.EXE"), 0) << err;
    EXPECT_EQ(stamps("LOCAL.EXE"), (std::vector<std::pair<uint16_t, uint16_t>>{
                                       {DOS_DATE(1995, 6, 1), DOS_TIME(21, 0, 0)},
                                       {DOS_DATE(2030, 1, 1), DOS_TIME(9, 0, 0)},
                                       given}));
    /* Set but empty counts as not set. */
    ASSERT_EQ(shell("SOURCE_DATE_EPOCH= TZ=JST-9 " + packer() + "EMPTY.EXE"), 0) << err;
    EXPECT_EQ(read_bytes(path("EMPTY.EXE")), read_bytes(path("LOCAL.EXE")));
}

TEST_F(Reproducible, MalformedSourceDateEpochIsAnError)
{
    write_text(path("m"), "title T\n");
    for (const char *value : {"soon", "-1", "12x", "99999999999999999999"}) {
        EXPECT_EQ(shell(std::string("SOURCE_DATE_EPOCH=") + value + " " + packer() + "X.EXE"), 1) << value;
        EXPECT_NE(err.find("SOURCE_DATE_EPOCH must be a number of seconds since 1970, not '" + std::string(value) +
                           "'"),
                  std::string::npos)
            << err;
        EXPECT_FALSE(file_exists(path("X.EXE")));
    }
}

} // namespace

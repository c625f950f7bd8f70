/*
 * put_back_test.cpp: the pieces of the platform that undoing relies on,
 * in-process: the record's strings give their bytes back exactly, the
 * names of undo store entries say what they keep and nothing else, an INI
 * key and a registration key go back to their old lines only while they
 * hold what the install wrote, whole files are compared by what they
 * mean, and the record's file holds its lines as they are appended.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <unistd.h>

#include "platform/journal/journal_internal.h"
#include "platform/journal/put_back.h"
#include "platform/journal/record_format.h"
#include "platform/kernel/kernel_internal.h"
#include "scenario.h"

namespace {

/* Lines appended to a record's file are its first bytes at once, across
 * the steps it is reserved and mapped in (a line cut by a step's end, a
 * piece larger than a step), with nothing but zero bytes after them; at
 * the end the file is cut to them. */
TEST(RecordFile, HoldsItsLinesAsTheyAreAppendedAndIsCutToThemAtTheEnd)
{
    Scenario s;
    std::string path = s.root() + "/record.jsonl";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    w16_record_file_begin(fd);
    std::string expected;
    auto holds_expected = [&](const char *when) {
        std::string content = read_host_file(path);
        ASSERT_GE(content.size(), expected.size()) << when;
        EXPECT_TRUE(content.compare(0, expected.size(), expected) == 0) << when;
        EXPECT_EQ(content.find_first_not_of('\0', expected.size()), std::string::npos) << when;
    };
    for (int i = 0; i < 3000; i++) {
        std::string line = "{\"n\":" + std::to_string(i + 1) + ",\"path\":\"" + std::string((size_t)(i % 300), 'x') +
                           "\"}\n";
        ASSERT_TRUE(w16_record_file_append(line));
        expected += line;
    }
    holds_expected("after lines across several steps");
    std::string piece;
    for (int i = 0; piece.size() < 600000; i++)
        piece += "{\"n\":" + std::to_string(3001 + i) + "}\n";
    ASSERT_TRUE(w16_record_file_append(piece));
    expected += piece;
    holds_expected("after a piece larger than a step");
    ASSERT_TRUE(w16_record_file_end());
    close(fd);
    EXPECT_TRUE(read_host_file(path) == expected);
}

TEST(StoreNames, SayWhatTheyKeepAndReadBackExactly)
{
    const struct {
        long n;
        int mode;
        std::string path, name;
    } cases[] = {
        {107, 0644, "dosdevices/c:/APP/ONE.TXT", "107.644.dosdevices%2Fc:%2FAPP%2FONE.TXT"},
        {2, 0444, "/home/me/100%/x", "2.444.%2Fhome%2Fme%2F100%25%2Fx"},
        {9, 07777, "dosdevices/c:/CAF\xC9/\x80.TXT", "9.7777.dosdevices%2Fc:%2FCAF\xC9%2F\x80.TXT"},
        {3, 0, "%2F", "3.0.%252F"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(w16_store_name(c.n, c.mode, c.path), c.name);
        long n = 0;
        int mode = -1;
        std::string path;
        ASSERT_TRUE(w16_store_name_parse(c.name, n, mode, path));
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(path, c.path);
    }
    /* Longer than a file name may be: none (the line alone names it). */
    EXPECT_EQ(w16_store_name(1, 0644, std::string(250, 'x')), "");
    EXPECT_EQ(w16_store_name(1, 0644, std::string(249, 'x')).size(), 255u);
    /* The record's own numbered entries (version 1), the temporary names
     * of copies being made, and what no writer makes. */
    for (const char *other : {"17", ".copy.4711", "017.644.x", "1.844.x", "1.64444.x", "1..x", "1.644.", "1.644.%2",
                              "1.644.a%41", "x.644.a"}) {
        long n;
        int mode;
        std::string path;
        EXPECT_FALSE(w16_store_name_parse(other, n, mode, path)) << other;
    }
}

TEST(RecordText, EveryByteComesBackAsItWas)
{
    std::string all;
    for (int b = 0; b < 256; b++)
        all += (char)b;
    std::string json = w16_record_text(all), back;
    /* The JSON string without its quotes, its escapes undone. */
    std::string value;
    for (size_t i = 1; i + 1 < json.size(); i++) {
        if (json[i] != '\\') {
            value += json[i];
        } else if (json[++i] == 'u') {
            value += (char)std::stoi(json.substr(i + 1, 4), nullptr, 16);
            i += 4;
        } else {
            value += json[i];
        }
    }
    ASSERT_TRUE(w16_record_bytes(value, back));
    EXPECT_TRUE(back == all);
    /* A character no byte of code page 1252 stands for is refused. */
    EXPECT_FALSE(w16_record_bytes("\xC4\x80", back));   /* U+0100 */
    EXPECT_FALSE(w16_record_bytes("\xC2\x80", back));   /* U+0080: 0x80 is the euro sign */
    EXPECT_FALSE(w16_record_bytes("\xE2\x82", back));   /* cut short */
}

TEST(RecordText, EachLineIsChainedToTheOneBefore)
{
    W16RecordLine line;
    line.word("kind", "title");
    line.text("title", "T");
    std::string first, second;
    std::string a = line.finish("", first), b = line.finish(first, second);
    EXPECT_EQ(a.substr(0, a.rfind(W16_RECORD_CHECK_MEMBER)), b.substr(0, b.rfind(W16_RECORD_CHECK_MEMBER)));
    EXPECT_NE(first, second);
    EXPECT_EQ(a, "{\"kind\":\"title\",\"title\":\"T\",\"check\":\"" + first + "\"}\n");
}

class PutBack : public ::testing::Test {
protected:
    std::string path;

    void SetUp() override
    {
        char name[] = "/tmp/install16-put-back-XXXXXX";
        int fd = mkstemp(name);
        close(fd);
        path = name;
    }
    void TearDown() override { unlink(path.c_str()); }
    void write(const std::string &content) { std::ofstream(path, std::ios::binary) << content; }
    std::string content() { return read_host_file(path); }
};

W16MaybeLine line(const char *text) { return W16MaybeLine{true, text}; }
const W16MaybeLine none;

TEST_F(PutBack, AnIniKeyGoesBackToItsOldLineOnlyWhileItHoldsWhatWasWritten)
{
    const struct {
        const char *name, *file, *key;
        W16MaybeLine expected, target;
        long index;
        int result;
        const char *after;
    } cases[] = {
        {"a replaced line gets its old spelling back", "[S]\r\na=2\r\nb=1\r\n", "a", line("a=2"), line(" a = 1"), 1,
         W16_PUT_BACK_DONE, "[S]\r\n a = 1\r\nb=1\r\n"},
        {"an added key goes", "[S]\r\nb=1\r\nnew=x\r\n", "new", line("new=x"), none, -1, W16_PUT_BACK_DONE,
         "[S]\r\nb=1\r\n"},
        {"a deleted key comes back where it stood", "[S]\r\na=1\r\nc=3\r\n\r\n[T]\r\n", "b", none, line("b=2"), 2,
         W16_PUT_BACK_DONE, "[S]\r\na=1\r\nb=2\r\nc=3\r\n\r\n[T]\r\n"},
        {"... but never behind the blank lines that end its section", "[S]\r\na=1\r\n\r\n[T]\r\n", "z", none,
         line("z=9"), 7, W16_PUT_BACK_DONE, "[S]\r\na=1\r\nz=9\r\n\r\n[T]\r\n"},
        {"a deleted key whose section went too comes back in it", "[T]\r\nx=1", "b", none, line("b=2"), 1,
         W16_PUT_BACK_DONE, "[T]\r\nx=1\r\n\r\n[S]\r\nb=2\r\n"},
        {"a key changed since is kept", "[S]\r\na=mine\r\n", "a", line("a=2"), line("a=1"), 1, W16_PUT_BACK_CHANGED,
         "[S]\r\na=mine\r\n"},
        {"a key someone removed is kept removed", "[S]\r\n", "a", line("a=2"), line("a=1"), 1, W16_PUT_BACK_CHANGED,
         "[S]\r\n"},
        {"a key back already is left alone", "[S]\r\na=1\r\n", "a", line("a=2"), line("a=1"), 1, W16_PUT_BACK_ALREADY,
         "[S]\r\na=1\r\n"},
        {"keys match without regard to case", "[s]\r\nA=2\r\n", "a", line("A=2"), none, -1, W16_PUT_BACK_DONE, "[s]\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write(c.file);
        EXPECT_EQ(w16_profile_put_back(path, "S", c.key, c.expected, c.target, c.index, true), c.result);
        EXPECT_EQ(content(), c.file) << "a dry run writes nothing";
        EXPECT_EQ(w16_profile_put_back(path, "S", c.key, c.expected, c.target, c.index, false), c.result);
        EXPECT_EQ(content(), c.after);
    }
}

TEST_F(PutBack, ARegistrationKeyGoesBackToItsOldLine)
{
    write("REGEDIT\r\nHKEY_CLASSES_ROOT\\.txt = mine\r\nHKEY_CLASSES_ROOT\\.dmo = Demo\r\n");
    EXPECT_EQ(w16_registry_put_back(path, ".txt", line("HKEY_CLASSES_ROOT\\.txt = Demo"), none, false),
              W16_PUT_BACK_CHANGED);
    EXPECT_EQ(w16_registry_put_back(path, ".DMO", line("HKEY_CLASSES_ROOT\\.dmo = Demo"),
                                    line("HKEY_CLASSES_ROOT\\.dmo = Old"), false),
              W16_PUT_BACK_DONE);
    EXPECT_EQ(w16_registry_put_back(path, ".new", none, line("HKEY_CLASSES_ROOT\\.new = back"), false),
              W16_PUT_BACK_DONE);
    EXPECT_EQ(content(), "REGEDIT\r\nHKEY_CLASSES_ROOT\\.txt = mine\r\nHKEY_CLASSES_ROOT\\.dmo = Old\r\n"
                         "HKEY_CLASSES_ROOT\\.new = back\r\n");
}

TEST(MachineFiles, WholeFilesAreComparedByWhatTheyMean)
{
    /* Blank lines and sections left empty mean nothing; comments and the
     * spelling of a line do. */
    EXPECT_TRUE(w16_profile_same_meaning("[a]\r\nx=1\r\n\r\n[b]\r\n", "[a]\r\nx=1"));
    EXPECT_FALSE(w16_profile_same_meaning("[a]\r\nx=1\r\n;note\r\n", "[a]\r\nx=1\r\n"));
    EXPECT_FALSE(w16_profile_same_meaning("[a]\r\nx = 1\r\n", "[a]\r\nx=1\r\n"));
    EXPECT_TRUE(w16_profile_empty("\r\n[Extensions]\r\n\r\n"));
    EXPECT_FALSE(w16_profile_empty("[Extensions]\r\n;kept\r\n"));
    EXPECT_TRUE(w16_registry_empty("REGEDIT\r\n"));
    EXPECT_FALSE(w16_registry_empty("REGEDIT\r\nHKEY_CLASSES_ROOT\\.x = y\r\n"));
    EXPECT_TRUE(w16_registry_same_meaning("REGEDIT\r\n\r\nHKEY_CLASSES_ROOT\\.x = y", "REGEDIT\nHKEY_CLASSES_ROOT\\.x = y\n"));
    /* A PROGMAN.INI that lists no group, as Program Manager leaves a new one. */
    EXPECT_TRUE(w16_progman_list_empty("[Settings]\r\nSaveSettings=1\r\n\r\n[Groups]\r\nOrder=\r\n"));
    EXPECT_FALSE(w16_progman_list_empty("[Settings]\r\nSaveSettings=1\r\n\r\n[Groups]\r\nGroup1=X.GRP\r\nOrder= 1\r\n"));
    EXPECT_TRUE(w16_progman_list_same("[Groups]\r\nGroup1=MAIN.GRP\r\nOrder=1 \r\n", "[Groups]\r\nGroup1=MAIN.GRP\r\nOrder= 1\r\n"));
    EXPECT_TRUE(w16_progman_group_text_same("[Group]\r\nName=Main\r\nItems=0\r\n", "[group]\nname=Main\nItems=0\n"));
}

} // namespace

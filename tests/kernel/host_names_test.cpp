/*
 * host_names_test.cpp: DOS names of the run's code page on a host whose
 * names are UTF-8: what the program creates, what it finds (in every case
 * form, and names left in the page's own bytes), and back to DOS paths;
 * each with the name index and by reading the directories.
 */
#include "kernel_fixture.h"
#include "platform/codepage.h"
#include "platform/kernel/kernel_private.h"
#include "platform/windows.h"

#include <algorithm>

namespace {

class HostNamesTest : public KernelTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        w16_name_index_enable(GetParam(), 1);   /* with the index: every directory indexed at once */
    }
    void TearDown() override
    {
        w16_name_index_enable(true);
        w16_codepage_choose(W16_CODEPAGE_DEFAULT, "default", "");
        KernelTest::TearDown();
    }
    static void use(int page) { w16_codepage_choose(page, "setting", ""); }

    /* Creates a file through the kernel and writes `content`. */
    static void create(const std::string &dos, const std::string &content)
    {
        HFILE f = _lcreat(dos.c_str(), 0);
        ASSERT_NE(f, HFILE_ERROR) << dos;
        _lwrite(f, content.data(), (UINT)content.size());
        _lclose(f);
    }
    std::vector<std::string> sorted_entries(const std::string &dir)
    {
        std::vector<std::string> names = entries(dir);
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Index, HostNamesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "indexed" : "read"; });

TEST_P(HostNamesTest, NamesOfThePageAreMadeInUtf8AndFoundInEveryCase)
{
    struct Case {
        int page;
        const char *dos, *utf8;        /* the name as the program writes it and as the host shows it */
        const char *other_case;        /* the same name in another case, in the page */
    } cases[] = {
        {1252, "R\xC9SUM\xC9.TXT", "RÉSUMÉ.TXT", "r\xE9sum\xE9.txt"},
        {1250, "\xD8\xC1\xC8" "EK", "ŘÁČEK", "\xF8\xE1\xE8" "ek"},
        {1251, "\xCF\xD0\xCE\xC3\xD0\xC0\xCC\xCC\xC0", "ПРОГРАММА", "\xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0"},
        {1253, "\xC1\xD1\xD7\xC5\xC9\xC1", "ΑΡΧΕΙΑ", "\xE1\xF1\xF7\xE5\xE9\xE1"},
        {1254, "D\xDDZ\xDDN", "DİZİN", "dizin"},
        {1257, "\xC0\xD0\xC1", "ĄŠĮ", "\xE0\xF0\xE1"},
    };
    make_dir(drive_c + "/T");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        use(c.page);
        std::string dir = "C:\\T\\" + std::to_string(c.page);
        ASSERT_EQ(_dos_mkdir(dir.c_str()), 0);
        create(dir + "\\" + c.dos, "one");
        EXPECT_EQ(entries(drive_c + "/T/" + std::to_string(c.page)), std::vector<std::string>{c.utf8});
        /* Written again in another case, the same file takes it. */
        create(dir + "\\" + c.other_case, "two");
        EXPECT_EQ(entries(drive_c + "/T/" + std::to_string(c.page)), std::vector<std::string>{c.utf8});
        std::string host;
        ASSERT_TRUE(w16_dos_to_host((dir + "\\" + c.other_case).c_str(), host));
        EXPECT_EQ(read_host(host), "two");
        /* Back from the host: the DOS name in the page. */
        EXPECT_EQ(w16_host_to_dos(host), dir + "\\" + c.dos);
    }
}

TEST_P(HostNamesTest, ANameLeftInThePagesBytesIsFoundAndReplacedInPlace)
{
    use(1252);
    make_dir(drive_c + "/CAF\xC9");                        /* as an older install16 made it */
    write_host(drive_c + "/CAF\xC9/R\xC9SUM\xC9.TXT", "old");
    create("C:\\caf\xE9\\R\xC9SUM\xC9.TXT", "new");
    EXPECT_EQ(entries(drive_c), (std::vector<std::string>{"CAF\xC9", "windows"}));
    EXPECT_EQ(entries(drive_c + "/CAF\xC9"), std::vector<std::string>{"R\xC9SUM\xC9.TXT"});
    EXPECT_EQ(read_host(drive_c + "/CAF\xC9/R\xC9SUM\xC9.TXT"), "new");
    /* A new file beside it gets its UTF-8 name; the directory keeps its own. */
    create("C:\\CAF\xC9\\NOT\xC9.TXT", "n");
    EXPECT_EQ(sorted_entries(drive_c + "/CAF\xC9"), (std::vector<std::string>{"NOTÉ.TXT", "R\xC9SUM\xC9.TXT"}));
    /* Back to DOS, the name that is not UTF-8 is its own bytes. */
    EXPECT_EQ(w16_host_to_dos(drive_c + "/CAF\xC9/NOTÉ.TXT"), "C:\\CAF\xC9\\NOT\xC9.TXT");

    /* Beside a UTF-8 spelling, the UTF-8 one is the exact name; the page's
     * bytes come next, before other cases. */
    make_dir(drive_c + "/CAFÉ");
    std::string host;
    ASSERT_TRUE(w16_dos_to_host("C:\\CAF\xC9", host));
    EXPECT_EQ(host, prefix + "/dosdevices/c:/CAFÉ");
    make_dir(drive_c + "/café");
    ASSERT_TRUE(w16_dos_to_host("C:\\Caf\xE9", host));
    EXPECT_EQ(host, prefix + "/dosdevices/c:/CAFÉ");      /* the smallest of the other cases */
    ASSERT_EQ(rmdir((drive_c + "/CAFÉ").c_str()), 0);
    ASSERT_TRUE(w16_dos_to_host("C:\\CAF\xC9", host));
    EXPECT_EQ(host, prefix + "/dosdevices/c:/CAF\xC9");   /* its own bytes */
}

TEST_P(HostNamesTest, NamesThePageCannotHoldAreReachedByteForByte)
{
    use(1252);
    make_dir(drive_c + "/Жук");
    write_host(drive_c + "/Жук/a.txt", "a");
    std::string dos = w16_host_to_dos(drive_c + "/Жук/a.txt");
    EXPECT_EQ(dos, "C:\\Жук\\a.txt");                  /* the UTF-8 bytes, which 1252 shows as Ð–ÑƒÐº */
    std::string host;
    ASSERT_TRUE(w16_dos_to_host(dos.c_str(), host));
    EXPECT_EQ(read_host(host), "a");
    /* In 1251 the same entry is the page's text. */
    use(1251);
    EXPECT_EQ(w16_host_to_dos(drive_c + "/Жук/a.txt"), "C:\\\xC6\xF3\xEA\\a.txt");
    ASSERT_TRUE(w16_dos_to_host("C:\\\xE6\xD3\xCA\\A.TXT", host));   /* жУК */
    EXPECT_EQ(read_host(host), "a");
}

TEST_P(HostNamesTest, TheCurrentDirectoryFollowsAChangeOfThePage)
{
    use(1252);
    make_dir(drive_c + "/Установка");
    ASSERT_TRUE(w16_set_current_dir(w16_host_to_dos(drive_c + "/Установка").c_str()));
    create("HERE.TXT", "h");
    use(1251);
    EXPECT_EQ(w16_current_dir(), "C:\\\xD3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0");
    std::string host;
    ASSERT_TRUE(w16_dos_to_host("here.txt", host));
    EXPECT_EQ(read_host(host), "h");
}

/*
 * host_writes_test.cpp: drive Z:, the host's file system, is read-only
 * unless W16_HOST_WRITES=1; a drive link the user adds may be written.
 */
#include "kernel_fixture.h"

#include "platform/windows.h"

#include <fstream>
#include <functional>
#include <iterator>

namespace {

class HostWritesTest : public KernelTest {
protected:
    std::string host_dir;   /* a host directory outside the prefix */
    std::string z_dir;      /* the same directory through Z: */

    void SetUp() override
    {
        KernelTest::SetUp();
        unsetenv("W16_HOST_WRITES");
        host_dir = root + "/host";
        z_dir = w16_host_to_dos(host_dir);
        ASSERT_EQ(z_dir.compare(0, 3, "Z:\\"), 0) << z_dir;
    }

    void TearDown() override
    {
        unsetenv("W16_HOST_WRITES");
        KernelTest::TearDown();
    }

    /* A fresh host directory: OLD.TXT, OLD.INI and an empty directory EMPTY. */
    void make_host_files()
    {
        std::string command = "rm -rf '" + host_dir + "'";
        ASSERT_EQ(system(command.c_str()), 0);
        make_dir(host_dir);
        make_dir(host_dir + "/EMPTY");
        write_host(host_dir + "/OLD.TXT", "old");
        write_host(host_dir + "/OLD.INI", "[S]\r\nK=old\r\n");
    }

    std::string z(const char *name) const { return z_dir + "\\" + name; }
};

struct HostWrite {
    const char *operation;     /* as the trace names it */
    std::function<bool(const std::string &dir)> write;      /* true: the call succeeded */
    std::function<bool(const std::string &host)> changed;   /* whether the host directory changed */
};

bool writes_through(HFILE file)
{
    if (file == HFILE_ERROR)
        return false;
    bool wrote = _lwrite(file, "new", 3) == 3;
    _lclose(file);
    return wrote;
}

/* A host file's content, "<none>" when there is no file. */
std::string file_of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<none>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool lacks_write_bit(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

TEST_F(HostWritesTest, EveryWriteThroughZIsRefusedUnlessAllowed)
{
    const HostWrite cases[] = {
        {"create", [](const std::string &d) { return writes_through(_lcreat((d + "\\NEW.TXT").c_str(), 0)); },
         [](const std::string &h) { return file_of(h + "/NEW.TXT") != "<none>"; }},
        {"open", [](const std::string &d) { return writes_through(_lopen((d + "\\OLD.TXT").c_str(), OF_WRITE)); },
         [](const std::string &h) { return file_of(h + "/OLD.TXT") != "old"; }},
        {"open", [](const std::string &d) { return writes_through(_lopen((d + "\\OLD.TXT").c_str(), OF_READWRITE)); },
         [](const std::string &h) { return file_of(h + "/OLD.TXT") != "old"; }},
        {"mkdir", [](const std::string &d) { return _dos_mkdir((d + "\\DIR").c_str()) == 0; },
         [](const std::string &h) { return host_exists(h + "/DIR"); }},
        {"rmdir", [](const std::string &d) { return _dos_rmdir((d + "\\EMPTY").c_str()) == 0; },
         [](const std::string &h) { return !host_exists(h + "/EMPTY"); }},
        {"delete", [](const std::string &d) { return _dos_delete((d + "\\OLD.TXT").c_str()) == 0; },
         [](const std::string &h) { return !host_exists(h + "/OLD.TXT"); }},
        {"rename",
         [](const std::string &d) { return _dos_rename((d + "\\OLD.TXT").c_str(), (d + "\\MOVED.TXT").c_str()) == 0; },
         [](const std::string &h) { return !host_exists(h + "/OLD.TXT"); }},
        {"setattr", [](const std::string &d) { return _dos_setfileattr((d + "\\OLD.TXT").c_str(), _A_RDONLY) == 0; },
         [](const std::string &h) { return lacks_write_bit(h + "/OLD.TXT"); }},
        {"profile",
         [](const std::string &d) { return WritePrivateProfileString("S", "K", "new", (d + "\\OLD.INI").c_str()) != 0; },
         [](const std::string &h) { return file_of(h + "/OLD.INI") != "[S]\r\nK=old\r\n"; }},
    };
    for (bool allowed : {false, true}) {
        if (allowed)
            setenv("W16_HOST_WRITES", "1", 1);
        for (const HostWrite &c : cases) {
            make_host_files();
            size_t mark = read_host(kernel_trace_path).size();
            EXPECT_EQ(c.write(z_dir), allowed) << c.operation << (allowed ? ", allowed" : "");
            EXPECT_EQ(c.changed(host_dir), allowed) << c.operation << (allowed ? ", allowed" : "");
            std::string trace = read_host(kernel_trace_path).substr(mark);
            std::string line = std::string("write-refused op=") + c.operation + " path=";
            EXPECT_EQ(trace.find(line) != std::string::npos, !allowed) << trace;
            if (!allowed) {
                EXPECT_NE(trace.find("allow=\"W16_HOST_WRITES=1\"\n"), std::string::npos) << trace;
            }
        }
    }
}

TEST_F(HostWritesTest, ReadingThroughZStays)
{
    make_host_files();
    HFILE file = _lopen(z("OLD.TXT").c_str(), OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    char buffer[8] = {};
    EXPECT_EQ(_lread(file, buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "old");
    _lclose(file);
    UINT attributes = 0xFF;
    EXPECT_EQ(_dos_getfileattr(z("EMPTY").c_str(), &attributes), 0);
    EXPECT_EQ(attributes, (UINT)_A_SUBDIR);
    EXPECT_EQ(_dos_access(z("OLD.TXT").c_str(), DOS_ACCESS_READ), 0);
    char value[16];
    EXPECT_EQ(GetPrivateProfileString("S", "K", "", value, sizeof value, z("OLD.INI").c_str()), 3);
    EXPECT_STREQ(value, "old");
}

TEST_F(HostWritesTest, MakingADirectoryThatIsThereIsNoWrite)
{
    /* Making the directories along a path, as every file installation and
     * manual mode's directory prompts do, meets directories that exist: a
     * mkdir that would change nothing fails as DOS has it, without being
     * refused (no trace line, nothing on stderr). Only one that would make
     * a directory is refused. */
    struct Case {
        std::string path;
        bool refused;
    } cases[] = {
        {z_dir, false},
        {z("EMPTY"), false},
        {z("empty"), false},             /* matched without regard to case */
        {z("OLD.TXT"), false},           /* a file of that name is there: nothing to make */
        {"Z:\\", false},
        {"Z:", false},
        {z("NEW"), true},
        {z("EMPTY\\NEW"), true},
    };
    make_host_files();
    for (const Case &c : cases) {
        size_t mark = read_host(kernel_trace_path).size();
        EXPECT_NE(_dos_mkdir(c.path.c_str()), 0) << c.path;
        std::string trace = read_host(kernel_trace_path).substr(mark);
        EXPECT_EQ(trace.find("write-refused op=mkdir") != std::string::npos, c.refused) << c.path << "\n" << trace;
    }
    EXPECT_FALSE(host_exists(host_dir + "/NEW"));
    EXPECT_FALSE(host_exists(host_dir + "/EMPTY/NEW"));
}

TEST_F(HostWritesTest, ADriveLinkTheUserAddsMayBeWritten)
{
    make_host_files();
    ASSERT_EQ(symlink(host_dir.c_str(), (prefix + "/dosdevices/d:").c_str()), 0);
    EXPECT_TRUE(writes_through(_lcreat("D:\\NEW.TXT", 0)));
    EXPECT_EQ(_dos_delete("D:\\OLD.TXT"), 0);
    EXPECT_EQ(read_host(host_dir + "/NEW.TXT"), "new");
    EXPECT_FALSE(host_exists(host_dir + "/OLD.TXT"));
    /* The same directory through Z: stays read-only. */
    EXPECT_NE(_dos_delete(z("NEW.TXT").c_str()), 0);
    EXPECT_TRUE(host_exists(host_dir + "/NEW.TXT"));

    /* Whatever its letter, a link to the host's root is a host drive. */
    ASSERT_EQ(symlink("/", (prefix + "/dosdevices/y:").c_str()), 0);
    std::string through_y = "Y:" + z("NEW.TXT").substr(2);
    EXPECT_EQ(_dos_delete(through_y.c_str()), DOSERR_ACCESS_DENIED);
    EXPECT_TRUE(host_exists(host_dir + "/NEW.TXT"));
}

TEST_F(HostWritesTest, TemporaryFilesOnZAreRefused)
{
    char name[144] = "";
    EXPECT_EQ(GetTempFileName(TF_FORCEDRIVE | 'Z', "I16", 0, name), 0);
    for (const std::string &left : entries("/", "~I16"))
        ADD_FAILURE() << "made /" << left;
}

} // namespace

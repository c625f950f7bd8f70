/*
 * prefix_test.cpp: the prefix is its user's own: made private, and refused
 * (mapping no drive at all) when another user owns it or others may write
 * it or its drive links.
 */
#include "kernel_fixture.h"

#include "platform/windows.h"

#include <functional>

namespace {

mode_t mode_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(KernelTest, ANewPrefixIsPrivateWhateverTheUmask)
{
    std::string fresh = root + "/fresh/prefix";
    setenv("W16PREFIX", fresh.c_str(), 1);
    mode_t old_mask = umask(0);
    w16_kernel_reset();
    bool usable = w16_prefix_problem().empty();
    umask(old_mask);
    ASSERT_TRUE(usable) << w16_prefix_problem();
    EXPECT_EQ(mode_of(fresh), 0700u);
    EXPECT_EQ(mode_of(fresh + "/dosdevices"), 0755u);
    EXPECT_TRUE(host_exists(fresh + "/drive_c/windows/temp"));

    /* An existing prefix that only its user may change is used as it is. */
    ASSERT_EQ(chmod(fresh.c_str(), 0755), 0);
    w16_kernel_reset();
    EXPECT_TRUE(w16_prefix_problem().empty()) << w16_prefix_problem();
    EXPECT_EQ(mode_of(fresh), 0755u);
}

struct RefusedPrefix {
    const char *what;
    std::function<void(const std::string &prefix)> spoil;
    const char *told;          /* part of the problem's text */
    bool needs_root;           /* only a superuser can give a directory away */
};

TEST_F(KernelTest, APrefixOthersMayChangeIsRefused)
{
    const RefusedPrefix cases[] = {
        {"group may write the prefix", [](const std::string &p) { chmod(p.c_str(), 0770); },
         "can be written by other users (mode 0770)", false},
        {"others may write the drive links", [](const std::string &p) { chmod((p + "/dosdevices").c_str(), 0757); },
         "can be written by other users (mode 0757)", false},
        {"the prefix is another user's", [](const std::string &p) { (void)!chown(p.c_str(), 65534, 65534); },
         "belongs to another user (uid 65534)", true},
        {"the drive links are another user's",
         [](const std::string &p) { (void)!chown((p + "/dosdevices").c_str(), 65534, 65534); },
         "belongs to another user (uid 65534)", true},
        {"the prefix is a file",
         [](const std::string &p) {
             std::string command = "rm -rf '" + p + "'";
             (void)!system(command.c_str());
             write_host(p, "not a directory");
         },
         "is not a directory", false},
    };
    for (const RefusedPrefix &c : cases) {
        if (c.needs_root && geteuid() != 0)
            continue;
        std::string spoilt = root + "/" + std::to_string(&c - cases) + "/prefix";
        setenv("W16PREFIX", spoilt.c_str(), 1);
        w16_kernel_reset();
        ASSERT_TRUE(w16_prefix_problem().empty()) << c.what << ": " << w16_prefix_problem();
        c.spoil(spoilt);
        w16_kernel_reset();

        std::string problem = w16_prefix_problem();
        EXPECT_NE(problem.find(c.told), std::string::npos) << c.what << ": " << problem;
        EXPECT_NE(problem.find(spoilt), std::string::npos) << c.what << ": " << problem;
        /* No drive maps through it, so nothing is read or written there. */
        std::string host;
        EXPECT_FALSE(w16_dos_to_host("C:\\WINDOWS\\WIN.INI", host)) << c.what;
        EXPECT_EQ(_lcreat("C:\\X.TXT", 0), HFILE_ERROR) << c.what;
        char name[144];
        EXPECT_EQ(GetTempFileName(0, "TST", 0, name), 0) << c.what;
        EXPECT_FALSE(host_exists(spoilt + "/drive_c/X.TXT")) << c.what;
        EXPECT_TRUE(entries(spoilt + "/drive_c/windows/temp").empty()) << c.what;
    }
}

TEST_F(KernelTest, AMendedPrefixIsUsedAgain)
{
    ASSERT_EQ(chmod(prefix.c_str(), 0777), 0);
    w16_kernel_reset();
    ASSERT_FALSE(w16_prefix_problem().empty());
    ASSERT_EQ(chmod(prefix.c_str(), 0700), 0);
    w16_kernel_reset();
    EXPECT_TRUE(w16_prefix_problem().empty()) << w16_prefix_problem();
    std::string host;
    EXPECT_TRUE(w16_dos_to_host("C:\\WINDOWS", host));
}

} // namespace

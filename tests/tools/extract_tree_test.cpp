/*
 * extract_tree_test.cpp: files written below the output directory go into
 * one directory at a cost that does not grow with what it holds already:
 * the directory is read a bounded number of times, not once a file, and
 * names still match without regard to case, also names another process
 * made there meanwhile.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/kernel/kernel_private.h"
#include "tools/list/extract_tree.h"

/* Every directory opened for reading in this test program is counted: the
 * program's own definitions come before the C library's. */
static unsigned directories_read;

extern "C" DIR *opendir(const char *name)
{
    static auto real = (DIR * (*)(const char *)) dlsym(RTLD_NEXT, "opendir");
    directories_read++;
    return real(name);
}

extern "C" DIR *fdopendir(int fd)
{
    static auto real = (DIR * (*)(int)) dlsym(RTLD_NEXT, "fdopendir");
    directories_read++;
    return real(fd);
}

namespace {

class Tree : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/i16tree.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        std::string error;
        ASSERT_TRUE(open_output_tree(dir + "/out", tree, error)) << error;
    }
    void TearDown() override
    {
        close_output_tree(tree);
        w16_name_index_enable(true);
        ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    std::string dir;
    OutputTree tree;
};

TEST_F(Tree, OneDirectoryIsReadABoundedNumberOfTimes)
{
    /* Indexes from the first lookups, so that the bound does not depend on
     * when a run starts keeping them. */
    w16_name_index_enable(true, 1);
    const std::vector<uint8_t> data = {'x'};
    const int files = 3000;
    std::vector<std::string> written;
    std::string why;
    directories_read = 0;
    for (int i = 0; i < files; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "F%05d.TXT", i);
        ASSERT_EQ(write_tree_file(tree, {"C", "BIG", name}, data, false, -1, written, why), TREE_WRITTEN) << why;
    }
    EXPECT_LT(directories_read, 20u) << "a directory is read for each file";

    /* A name made there by another process, in another case, is the same
     * file: found, and replaced under its own spelling. */
    int fd = open((dir + "/out/C/BIG/Other.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(write_tree_file(tree, {"C", "big", "OTHER.TXT"}, data, false, -1, written, why), TREE_EXISTS) << why;
    ASSERT_EQ(write_tree_file(tree, {"c", "BIG", "other.TXT"}, data, true, -1, written, why), TREE_WRITTEN) << why;
    EXPECT_EQ(written, (std::vector<std::string>{"C", "BIG", "Other.txt"}));
    EXPECT_EQ(write_tree_file(tree, {"C", "BIG", "f02999.txt"}, data, false, -1, written, why), TREE_EXISTS) << why;
    EXPECT_EQ(write_tree_file(tree, {"C", "BIG", "F03000.TXT"}, data, false, -1, written, why), TREE_WRITTEN) << why;
}

} // namespace

/*
 * regdb_test.cpp: the registration database in C:\WINDOWS\REGDB.REG: the
 * file a first value creates, values updated in place with the rest of the
 * file kept, reading values back, and keys and files it refuses.
 */
#include "config_fixture.h"

namespace {

class RegDb : public ConfigTest {
protected:
    std::string db() const { return c_file("windows/REGDB.REG"); }
    void set_db(const std::string &content) const { write_c("windows/REGDB.REG", content); }

    /* The value of a key, or "error N". */
    static std::string query(const char *key, LONG size = 256)
    {
        char buffer[256];
        LONG length = size;
        LONG result = RegQueryValue(HKEY_CLASSES_ROOT, key, buffer, &length);
        if (result != ERROR_SUCCESS)
            return "error " + std::to_string(result);
        EXPECT_EQ(length, (LONG)strlen(buffer) + 1) << key;
        return buffer;
    }
};

TEST_F(RegDb, FirstValueCreatesTheFile)
{
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "txtfile", REG_SZ, "Text File", 0), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "txtfile\\shell\\open\\command", REG_SZ, "notepad.exe %1", 0),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, ".txt", REG_SZ, "", 0), ERROR_SUCCESS);
    EXPECT_EQ(db(), "REGEDIT\r\nHKEY_CLASSES_ROOT\\txtfile = Text File\r\n"
                    "HKEY_CLASSES_ROOT\\txtfile\\shell\\open\\command = notepad.exe %1\r\n"
                    "HKEY_CLASSES_ROOT\\.txt = \r\n");

    std::vector<TraceLine> lines = events("regsetvalue");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].get("key"), "txtfile\\shell\\open\\command");
    EXPECT_EQ(lines[1].get("value"), "notepad.exe %1");
    EXPECT_EQ(lines[1].get("result"), "0");
}

TEST_F(RegDb, UpdatesInPlaceAndKeepsTheOtherLines)
{
    set_db("REGEDIT\n; associations\nHKEY_CLASSES_ROOT\\TxtFile = Old\nHKEY_LOCAL_MACHINE\\x = y\n"
           "\n  HKEY_CLASSES_ROOT\\App\\shell\nHKEY_CLASSES_ROOT\\dup = first\nHKEY_CLASSES_ROOT\\DUP = second");
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "txtfile", REG_SZ, "Text File", 0), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "app\\SHELL", REG_SZ, "open", 0), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "dup", REG_SZ, "third", 0), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "new", REG_SZ, "n", 0), ERROR_SUCCESS);
    EXPECT_EQ(db(), "REGEDIT\n; associations\nHKEY_CLASSES_ROOT\\TxtFile = Text File\nHKEY_LOCAL_MACHINE\\x = y\n"
                    "\n  HKEY_CLASSES_ROOT\\App\\shell = open\nHKEY_CLASSES_ROOT\\dup = first\n"
                    "HKEY_CLASSES_ROOT\\DUP = third\nHKEY_CLASSES_ROOT\\new = n\n");
}

TEST_F(RegDb, QueryReadsWhatTheLastLineSays)
{
    set_db("REGEDIT\r\nHKEY_CLASSES_ROOT = root\r\nHKEY_CLASSES_ROOT\\a\\b\\c = deep\r\nHKEY_CLASSES_ROOT\\k = one\r\n"
           "HKEY_CLASSES_ROOT\\K = two\r\nHKEY_CLASSES_ROOT\\bare\r\nHKEY_CLASSES_ROOT\\tight=x\r\n");
    struct Case {
        const char *key;
        const char *value;
    };
    const Case cases[] = {
        {"a\\b\\c", "deep"}, {"A\\B\\C", "deep"}, {"a\\b", ""},      {"a", ""},          {"k", "two"},
        {"bare", ""},        {"tight", "x"},      {"", "root"},       {"a\\b\\c\\d", "error 2"},
        {"a\\", "error 2"},  {"missing", "error 2"}, {"\\a", "error 2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(query(c.key), c.value) << c.key;
    EXPECT_EQ(query(nullptr), "root");

    /* A short buffer gets what fits; no buffer gives the length needed. */
    EXPECT_EQ(query("a\\b\\c", 3), "de");
    LONG length = 0;
    EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "a\\b\\c", nullptr, &length), ERROR_SUCCESS);
    EXPECT_EQ(length, 5);
}

TEST_F(RegDb, RefusedKeysValuesAndFiles)
{
    struct Case {
        HKEY root;
        const char *key;
        DWORD type;
        const char *value;
        LONG result;
    };
    const Case cases[] = {
        {HKEY_CLASSES_ROOT, "\\a", REG_SZ, "v", ERROR_BADKEY},
        {HKEY_CLASSES_ROOT, "a\\", REG_SZ, "v", ERROR_BADKEY},
        {HKEY_CLASSES_ROOT, "a\\\\b", REG_SZ, "v", ERROR_BADKEY},
        {HKEY_CLASSES_ROOT, "a=b", REG_SZ, "v", ERROR_BADKEY},
        {HKEY_CLASSES_ROOT, "a\r\nHKEY_CLASSES_ROOT\\b", REG_SZ, "v", ERROR_BADKEY},
        {HKEY_CLASSES_ROOT, "a", REG_SZ, "v\r\nHKEY_CLASSES_ROOT\\b = w", ERROR_INVALID_PARAMETER},
        {HKEY_CLASSES_ROOT, "a", REG_SZ, nullptr, ERROR_INVALID_PARAMETER},
        {HKEY_CLASSES_ROOT, "a", 3, "v", ERROR_INVALID_PARAMETER},
        {(HKEY)2, "a", REG_SZ, "v", ERROR_BADKEY},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RegSetValue(c.root, c.key, c.type, c.value, 0), c.result) << c.key;
    EXPECT_FALSE(c_exists("windows/REGDB.REG"));

    /* A file that is no database is neither read nor changed. */
    set_db("HKEY_CLASSES_ROOT\\a = b\r\n");
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "a", REG_SZ, "c", 0), ERROR_BADDB);
    EXPECT_EQ(query("a"), "error 1");
    EXPECT_EQ(db(), "HKEY_CLASSES_ROOT\\a = b\r\n");

    /* A read-only database stays as it is. */
    set_db("REGEDIT\r\n");
    chmod((drive_c + "/windows/REGDB.REG").c_str(), 0444);
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "a", REG_SZ, "c", 0), ERROR_ACCESS_DENIED);
    EXPECT_EQ(db(), "REGEDIT\r\n");
}

} // namespace

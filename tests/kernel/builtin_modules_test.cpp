/*
 * builtin_modules_test.cpp: the 3-D controls library built into the
 * platform: which names LoadLibrary finds it by and only with W16_CTL3D=1,
 * that it comes before a host library of the same name, its entry points
 * and what they remember, and the use count that FreeLibrary ends.
 */
#include "kernel_fixture.h"

#include "platform/ctl3d/ctl3d.h"

typedef BOOL (*Ctl3dProc)(HINSTANCE);

static Ctl3dProc entry(HINSTANCE library, const char *name)
{
    return reinterpret_cast<Ctl3dProc>(reinterpret_cast<void (*)(void)>(GetProcAddress(library, name)));
}

class BuiltinModuleTest : public KernelTest {
protected:
    void TearDown() override
    {
        unsetenv("W16_CTL3D");
        KernelTest::TearDown();
    }
};

TEST_F(BuiltinModuleTest, FoundByItsModuleNameOnlyWhenSwitchedOn)
{
    struct Case {
        const char *setting;      /* W16_CTL3D; NULL: unset */
        const char *path;
        bool builtin;
    } cases[] = {
        {"1", "CTL3D.DLL", true},
        {"1", "ctl3d", true},
        {"1", "C:\\WINDOWS\\SYSTEM\\Ctl3d.Dll", true},
        {"1", "A:CTL3D.DLL", true},
        {"1", "CTL3DV2.DLL", false},
        {"1", "CTL3D.EXE", false},
        {"1", "MYCTL3D.DLL", false},
        {"1", "CTL3D.DLL.OLD", false},
        {nullptr, "CTL3D.DLL", false},
        {"0", "CTL3D.DLL", false},
        {"yes", "CTL3D.DLL", false},
    };
    for (const Case &c : cases) {
        if (c.setting)
            setenv("W16_CTL3D", c.setting, 1);
        else
            unsetenv("W16_CTL3D");
        HINSTANCE library = LoadLibrary(c.path);
        EXPECT_EQ(c.builtin, library >= 32) << c.path << " with " << (c.setting ? c.setting : "(unset)");
        EXPECT_EQ(c.builtin, GetProcAddress(library, "Ctl3dRegister") != nullptr) << c.path;
        if (library >= 32)
            FreeLibrary(library);
    }
}

TEST_F(BuiltinModuleTest, ComesBeforeAHostLibraryOfTheSameName)
{
    write_host(drive_c + "/windows/system/CTL3D.DLL", read_host(KERNEL_TEST_DLL));
    HINSTANCE host = LoadLibrary("CTL3D.DLL");
    ASSERT_GE(host, 32);
    EXPECT_NE(GetProcAddress(host, "TestAnswer"), nullptr) << "without the setting: the host's library";
    setenv("W16_CTL3D", "1", 1);
    HINSTANCE builtin = LoadLibrary("CTL3D.DLL");
    ASSERT_GE(builtin, 32);
    EXPECT_NE(builtin, host);
    EXPECT_EQ(GetProcAddress(builtin, "TestAnswer"), nullptr);
    EXPECT_NE(GetProcAddress(builtin, "Ctl3dAutoSubclass"), nullptr);
    FreeLibrary(builtin);
    FreeLibrary(host);
}

TEST_F(BuiltinModuleTest, EntryPointsRegisterOneProgramAndSubclassForIt)
{
    setenv("W16_CTL3D", "1", 1);
    HINSTANCE library = LoadLibrary("CTL3D.DLL");
    ASSERT_GE(library, 32);
    Ctl3dProc reg = entry(library, "CTL3DREGISTER"); /* export names match in any case */
    Ctl3dProc auto_subclass = entry(library, "ctl3dautosubclass");
    Ctl3dProc unreg = entry(library, "Ctl3dUnregister");
    ASSERT_TRUE(reg && auto_subclass && unreg);
    EXPECT_EQ(GetProcAddress(library, "Ctl3dSubclassDlg"), nullptr) << "only what the installer calls";
    EXPECT_EQ(GetProcAddress(library, MAKEINTRESOURCE(1)), nullptr);

    const HINSTANCE program = 0x0100, other = 0x0200;
    EXPECT_FALSE(auto_subclass(program)) << "not registered yet";
    EXPECT_FALSE(w16_ctl3d_subclassing());
    EXPECT_TRUE(reg(program));
    EXPECT_FALSE(w16_ctl3d_subclassing()) << "registering alone subclasses nothing";
    EXPECT_FALSE(reg(other)) << "one program at a time";
    EXPECT_FALSE(auto_subclass(other));
    EXPECT_TRUE(auto_subclass(program));
    EXPECT_TRUE(w16_ctl3d_subclassing());
    EXPECT_TRUE(reg(program)) << "the same program again counts";
    EXPECT_FALSE(unreg(other));
    EXPECT_TRUE(unreg(program));
    EXPECT_TRUE(w16_ctl3d_subclassing()) << "one registration left";
    EXPECT_TRUE(unreg(program));
    EXPECT_FALSE(w16_ctl3d_subclassing());
    EXPECT_FALSE(unreg(program));
    EXPECT_TRUE(reg(other)) << "free for another program now";
    EXPECT_TRUE(unreg(other));
    FreeLibrary(library);
}

TEST_F(BuiltinModuleTest, LoadsCountUntilTheLastFree)
{
    setenv("W16_CTL3D", "1", 1);
    HINSTANCE first = LoadLibrary("CTL3D.DLL");
    HINSTANCE second = LoadLibrary("ctl3d");
    ASSERT_GE(first, 32);
    EXPECT_EQ(first, second);
    FreeLibrary(second);
    EXPECT_NE(GetProcAddress(first, "Ctl3dRegister"), nullptr);
    FreeLibrary(first);
    EXPECT_EQ(GetProcAddress(first, "Ctl3dRegister"), nullptr);
    FreeLibrary(first); /* no longer loaded: nothing happens */

    std::string h = std::to_string(first);
    std::string trace = trace_since_start();
    EXPECT_NE(trace.find("loadlibrary path=\"CTL3D.DLL\" result=" + h + "\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("getprocaddress library=" + h + " name=\"Ctl3dRegister\" result=found\n"),
              std::string::npos);
    EXPECT_NE(trace.find("freelibrary library=" + h + " uses=1\n"), std::string::npos);
    EXPECT_NE(trace.find("freelibrary library=" + h + " uses=0\n"), std::string::npos);
    EXPECT_NE(trace.find("getprocaddress library=" + h + " name=\"Ctl3dRegister\" result=null\n"),
              std::string::npos);
}

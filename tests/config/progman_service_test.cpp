/*
 * progman_service_test.cpp: the built-in Program Manager over real files:
 * groups and items in PROGMAN.INI and the group files, the current group,
 * ReplaceItem's place, deleting, group file names, groups it cannot read,
 * and execute strings that fail and change nothing.
 */
#include "config_fixture.h"

namespace {

class ProgmanService : public ConfigTest {
protected:
    int exec(const std::string &text)
    {
        std::string error;
        int outcome = w16_progman_execute(text.c_str(), error);
        last_error = error;
        return outcome;
    }
    std::string ini() const { return c_file("windows/PROGMAN.INI"); }
    std::string group(const std::string &file) const { return c_file("windows/" + file); }

    /* The item names of a group file, in order. */
    std::vector<std::string> item_names(const std::string &file) const
    {
        std::vector<std::string> names;
        std::istringstream in(group(file));
        std::string line;
        bool in_item = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.rfind("[Item", 0) == 0)
                in_item = true;
            else if (in_item && line.rfind("Name=", 0) == 0)
                names.push_back(line.substr(5));
        }
        return names;
    }

    std::string last_error;
};

TEST_F(ProgmanService, GroupsAndItemsLandInProgmanIniAndTheGroupFile)
{
    ASSERT_EQ(exec("[CreateGroup(Tools)][AddItem(EDIT.EXE,Editor,,,-1,-1,C:\\EDIT)]"), W16_PROGMAN_OK) << last_error;
    EXPECT_EQ(ini(), "[Settings]\r\nSaveSettings=1\r\n\r\n[Groups]\r\nGroup1=C:\\WINDOWS\\TOOLS.GRP\r\nOrder= 1\r\n");
    EXPECT_EQ(group("TOOLS.GRP"), "[Group]\r\nName=Tools\r\nItems=1\r\n"
                                  "\r\n[Item1]\r\nCommand=EDIT.EXE\r\nName=Editor\r\nIconPath=\r\nIconIndex=\r\n"
                                  "X=-1\r\nY=-1\r\nDefDir=C:\\EDIT\r\nHotKey=\r\nMinimize=\r\n");

    /* The group stays current for the next execute string; a second group
     * gets the next number and its own file. */
    ASSERT_EQ(exec("[AddItem(\"C:\\APPS\\NOTE.EXE /x\")]"), W16_PROGMAN_OK) << last_error;
    EXPECT_EQ(item_names("TOOLS.GRP"), (std::vector<std::string>{"Editor", "NOTE"}));
    ASSERT_EQ(exec("[CreateGroup(\"Games, Old\")] [AddItem(SOL.EXE, \"Solitaire, Klondike\")]"), W16_PROGMAN_OK);
    EXPECT_EQ(item_names("GAMESOLD.GRP"), std::vector<std::string>{"Solitaire, Klondike"});
    EXPECT_NE(ini().find("Group1=C:\\WINDOWS\\TOOLS.GRP\r\nGroup2=C:\\WINDOWS\\GAMESOLD.GRP\r\nOrder= 1 2\r\n"),
              std::string::npos)
        << ini();

    /* Creating an existing group (any case) makes it current again. */
    ASSERT_EQ(exec("[CreateGroup(TOOLS)][AddItem(CALC.EXE,Calculator)]"), W16_PROGMAN_OK);
    EXPECT_EQ(item_names("TOOLS.GRP"), (std::vector<std::string>{"Editor", "NOTE", "Calculator"}));
    EXPECT_EQ(ini().find("Group3"), std::string::npos);
}

TEST_F(ProgmanService, AFailingStringChangesNothing)
{
    ASSERT_EQ(exec("[CreateGroup(Tools)][AddItem(EDIT.EXE,Editor)]"), W16_PROGMAN_OK);
    std::string ini_before = ini(), group_before = group("TOOLS.GRP");
    const char *failing[] = {
        "[AddItem(X.EXE,X)][Bogus(1)]",                 /* unknown command */
        "[AddItem(X.EXE,X)][AddItem(",                  /* cannot be parsed */
        "[CreateGroup(New)][ShowGroup(Missing,1)]",     /* no such group */
        "[CreateGroup(New)][AddItem(X.EXE,X)][DeleteItem(Nothing)]",
        "[DeleteGroup(Tools)][ShowGroup(Tools,1)]",
        "[AddItem(X.EXE,X,,,5)]",                       /* x without y */
        "[AddItem(X.EXE,X,,abc)]",                      /* icon index not a number */
        "[AddItem(X.EXE,X,,,,,,,2)]",                   /* minimize is 0 or 1 */
        "[AddItem(,X)]",                                /* no command line */
        "[ShowGroup(Tools,9)]",
        "[CreateGroup(\"Two\r\nLines\")]",
        "[ExitProgman(2)]",
    };
    for (const char *text : failing) {
        EXPECT_EQ(exec(text), W16_PROGMAN_FAILED) << text;
        EXPECT_FALSE(last_error.empty()) << text;
        EXPECT_EQ(ini(), ini_before) << text;
        EXPECT_EQ(group("TOOLS.GRP"), group_before) << text;
        EXPECT_FALSE(c_exists("windows/NEW.GRP")) << text;
    }
    /* The current group is still Tools, not the New of a failed string. */
    ASSERT_EQ(exec("[AddItem(CALC.EXE,Calculator)]"), W16_PROGMAN_OK);
    EXPECT_EQ(item_names("TOOLS.GRP"), (std::vector<std::string>{"Editor", "Calculator"}));
}

TEST_F(ProgmanService, AddItemNeedsACurrentGroup)
{
    EXPECT_EQ(exec("[AddItem(EDIT.EXE,Editor)]"), W16_PROGMAN_FAILED);
    EXPECT_FALSE(c_exists("windows/PROGMAN.INI"));
    ASSERT_EQ(exec("[CreateGroup(Tools)][DeleteGroup(Tools)]"), W16_PROGMAN_OK);
    EXPECT_EQ(exec("[AddItem(EDIT.EXE,Editor)]"), W16_PROGMAN_FAILED);
}

TEST_F(ProgmanService, ReplaceItemKeepsThePlaceForTheNextAddItem)
{
    ASSERT_EQ(exec("[CreateGroup(Tools)][AddItem(A.EXE,A)][AddItem(B.EXE,B)][AddItem(C.EXE,C)]"), W16_PROGMAN_OK);
    ASSERT_EQ(exec("[ReplaceItem(b)][AddItem(B2.EXE,B2)]"), W16_PROGMAN_OK) << last_error;
    EXPECT_EQ(item_names("TOOLS.GRP"), (std::vector<std::string>{"A", "B2", "C"}));

    /* Across execute strings, as an installer sends them one by one. */
    ASSERT_EQ(exec("[ReplaceItem(A)]"), W16_PROGMAN_OK);
    EXPECT_EQ(item_names("TOOLS.GRP"), (std::vector<std::string>{"B2", "C"}));
    ASSERT_EQ(exec("[AddItem(A2.EXE,A2)]"), W16_PROGMAN_OK);
    ASSERT_EQ(exec("[AddItem(D.EXE,D)]"), W16_PROGMAN_OK);
    EXPECT_EQ(item_names("TOOLS.GRP"), (std::vector<std::string>{"A2", "B2", "C", "D"}));

    EXPECT_EQ(exec("[ReplaceItem(Missing)]"), W16_PROGMAN_FAILED);
    ASSERT_EQ(exec("[DeleteItem(C)]"), W16_PROGMAN_OK);
    EXPECT_EQ(item_names("TOOLS.GRP"), (std::vector<std::string>{"A2", "B2", "D"}));
}

TEST_F(ProgmanService, DeleteGroupRemovesItsFileAndKeepsTheRestOfProgmanIni)
{
    write_c("windows/PROGMAN.INI", "[Settings]\nWindow=0 0 640 480 1\n\n[Groups]\nGroup1=C:\\WINDOWS\\MAIN.GRP\n"
                                   "; mine\nOrder= 1\n\n[Restrictions]\nNoRun=0\n");
    /* A real binary group file: kept in the list, never rewritten. */
    write_c("windows/MAIN.GRP", std::string("PMCC\x01\x02\0\0", 8));
    ASSERT_EQ(exec("[CreateGroup(Tools)][CreateGroup(Games)][ShowGroup(Tools,1)][AddItem(X.EXE)]"),
              W16_PROGMAN_OK)
        << last_error;
    EXPECT_EQ(ini(), "[Settings]\nWindow=0 0 640 480 1\n\n[Groups]\n; mine\nGroup1=C:\\WINDOWS\\MAIN.GRP\n"
                     "Group2=C:\\WINDOWS\\TOOLS.GRP\nGroup3=C:\\WINDOWS\\GAMES.GRP\nOrder= 1 2 3\n\n"
                     "[Restrictions]\nNoRun=0\n");
    EXPECT_EQ(item_names("TOOLS.GRP"), std::vector<std::string>{"X"});

    ASSERT_EQ(exec("[DeleteGroup(tools)]"), W16_PROGMAN_OK);
    EXPECT_FALSE(c_exists("windows/TOOLS.GRP"));
    EXPECT_EQ(ini(), "[Settings]\nWindow=0 0 640 480 1\n\n[Groups]\n; mine\nGroup1=C:\\WINDOWS\\MAIN.GRP\n"
                     "Group3=C:\\WINDOWS\\GAMES.GRP\nOrder= 1 3\n\n[Restrictions]\nNoRun=0\n");
    EXPECT_EQ(group("MAIN.GRP"), std::string("PMCC\x01\x02\0\0", 8));

    /* The free number is taken again. */
    ASSERT_EQ(exec("[CreateGroup(Work)]"), W16_PROGMAN_OK);
    EXPECT_NE(ini().find("Group2=C:\\WINDOWS\\WORK.GRP\nOrder= 1 3 2\n"), std::string::npos) << ini();
}

/* Group files listed without a drive or directory are Program Manager's
 * own, in C:\WINDOWS, whatever directory the installer runs from; the lines
 * of groups a string leaves alone are written back as they were read. */
TEST_F(ProgmanService, ListedGroupFilesWithoutADirectoryLieInTheWindowsDirectory)
{
    make_dir(drive_c + "/windows/GROUPS");
    write_c("windows/PROGMAN.INI", "[Groups]\r\nGroup1=MAIN.GRP\r\ngroup2 = TOOLS.GRP\r\n"
                                   "Group3=GROUPS\\GAMES.GRP\r\nGroup4=\\OLD.GRP\r\nOrder= 1 2 3 4\r\n");
    write_c("windows/MAIN.GRP", std::string("PMCC\x01\x02\0\0", 8));
    write_c("windows/TOOLS.GRP", "[Group]\r\nName=Tools\r\nItems=0\r\n");
    write_c("windows/GROUPS/GAMES.GRP", "[Group]\r\nName=Games\r\nItems=0\r\n");
    write_c("OLD.GRP", "[Group]\r\nName=Old\r\nItems=0\r\n");

    ASSERT_EQ(exec("[CreateGroup(Tools)][AddItem(EDIT.EXE,Editor)][ShowGroup(Games,1)][AddItem(SOL.EXE)]"
                   "[ShowGroup(Old,1)][AddItem(OLD.EXE)][CreateGroup(Work)]"),
              W16_PROGMAN_OK)
        << last_error;
    EXPECT_EQ(ini(), "[Groups]\r\nGroup1=MAIN.GRP\r\ngroup2 = TOOLS.GRP\r\nGroup3=GROUPS\\GAMES.GRP\r\n"
                     "Group4=\\OLD.GRP\r\nGroup5=C:\\WINDOWS\\WORK.GRP\r\nOrder= 1 2 3 4 5\r\n");
    EXPECT_EQ(item_names("TOOLS.GRP"), std::vector<std::string>{"Editor"});
    EXPECT_EQ(item_names("GROUPS/GAMES.GRP"), std::vector<std::string>{"SOL"});
    EXPECT_NE(c_file("OLD.GRP").find("Name=OLD"), std::string::npos);
    EXPECT_FALSE(c_exists("windows/TOOLS1.GRP"));
    EXPECT_EQ(group("MAIN.GRP"), std::string("PMCC\x01\x02\0\0", 8));

    /* Deleting a group so listed removes its file in C:\WINDOWS. */
    ASSERT_EQ(exec("[DeleteGroup(Tools)]"), W16_PROGMAN_OK) << last_error;
    EXPECT_FALSE(c_exists("windows/TOOLS.GRP"));
    EXPECT_EQ(ini(), "[Groups]\r\nGroup1=MAIN.GRP\r\nGroup3=GROUPS\\GAMES.GRP\r\nGroup4=\\OLD.GRP\r\n"
                     "Group5=C:\\WINDOWS\\WORK.GRP\r\nOrder= 1 3 4 5\r\n");
}

TEST_F(ProgmanService, GroupFileNames)
{
    write_c("windows/TOOLS.GRP", "not ours");
    make_dir(drive_c + "/GROUPS");
    make_dir(drive_c + "/windows/MORE");
    ASSERT_EQ(exec("[CreateGroup(Tools)][CreateGroup(\"My Long Group Name!\")][CreateGroup(\"!!!\")]"
                   "[CreateGroup(Docs,DOCUMENT.GRP)][CreateGroup(Other,C:\\GROUPS\\OTHER.GRP)]"
                   "[CreateGroup(More,MORE\\MORE.GRP)]"),
              W16_PROGMAN_OK)
        << last_error;
    EXPECT_NE(ini().find("Group1=C:\\WINDOWS\\TOOLS1.GRP\r\nGroup2=C:\\WINDOWS\\MYLONGGR.GRP\r\n"
                         "Group3=C:\\WINDOWS\\GROUP.GRP\r\nGroup4=C:\\WINDOWS\\DOCUMENT.GRP\r\n"
                         "Group5=C:\\GROUPS\\OTHER.GRP\r\nGroup6=C:\\WINDOWS\\MORE\\MORE.GRP\r\n"),
              std::string::npos)
        << ini();
    EXPECT_EQ(c_file("windows/TOOLS.GRP"), "not ours");
    EXPECT_TRUE(c_exists("windows/DOCUMENT.GRP"));
    EXPECT_TRUE(c_exists("GROUPS/OTHER.GRP"));
    /* A file another group has is refused. */
    EXPECT_EQ(exec("[CreateGroup(Again,TOOLS1.GRP)]"), W16_PROGMAN_FAILED);
    /* So is one in a directory that does not exist, or no DOS name. */
    EXPECT_EQ(exec("[CreateGroup(Again,C:\\MISSING\\AGAIN.GRP)]"), W16_PROGMAN_FAILED);
    EXPECT_EQ(exec("[CreateGroup(Again,C:\\A/B.GRP)]"), W16_PROGMAN_FAILED);
}

TEST_F(ProgmanService, ExitProgmanEndsTheString)
{
    EXPECT_EQ(exec("[CreateGroup(Tools)][ExitProgman(1)][AddItem(X.EXE)]"), W16_PROGMAN_EXIT);
    EXPECT_TRUE(item_names("TOOLS.GRP").empty());
    /* A new Program Manager has no current group. */
    EXPECT_EQ(exec("[AddItem(X.EXE)]"), W16_PROGMAN_FAILED);
}

} // namespace

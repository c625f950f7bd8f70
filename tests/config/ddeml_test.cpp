/*
 * ddeml_test.cpp: the DDEML of the platform: instances and their
 * re-initialisation, string handles as case-insensitive atoms, connecting
 * to PROGMAN and to services that do not exist, execute transactions with a
 * data handle or a pointer and length, the server ending a conversation,
 * and the errors DdeGetLastError reports.
 */
#include "config_fixture.h"

namespace {

int callback_calls = 0;
UINT callback_type = 0;

HDDEDATA CALLBACK counting_callback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA, DWORD, DWORD)
{
    callback_calls++;
    callback_type = type;
    return 0;
}

class Ddeml : public ConfigTest {
protected:
    DWORD instance = 0;

    void SetUp() override
    {
        ConfigTest::SetUp();
        callback_calls = 0;
        ASSERT_EQ(DdeInitialize(&instance, counting_callback, CBF_FAIL_ALLSVRXACTIONS, 0), (UINT)DMLERR_NO_ERROR);
        ASSERT_NE(instance, 0u);
    }

    HCONV connect(const char *service, const char *topic)
    {
        HSZ s = service ? DdeCreateStringHandle(instance, service, CP_WINANSI) : 0;
        HSZ t = topic ? DdeCreateStringHandle(instance, topic, CP_WINANSI) : 0;
        HCONV c = DdeConnect(instance, s, t, nullptr);
        if (s)
            DdeFreeStringHandle(instance, s);
        if (t)
            DdeFreeStringHandle(instance, t);
        return c;
    }

    HDDEDATA execute(HCONV conversation, const char *text, DWORD *result = nullptr)
    {
        HDDEDATA data = DdeCreateDataHandle(instance, text, (DWORD)strlen(text) + 1, 0, 0, 0, 0);
        return DdeClientTransaction((const void *)(uintptr_t)data, 0xFFFFFFFFu, conversation, 0, 0, XTYP_EXECUTE,
                                    1000, result);
    }
};

TEST_F(Ddeml, StringHandlesAreCaseInsensitiveAtomsWithUseCounts)
{
    HSZ a = DdeCreateStringHandle(instance, "PROGMAN", CP_WINANSI);
    HSZ b = DdeCreateStringHandle(instance, "progman", 0);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a, b);
    EXPECT_NE(DdeCreateStringHandle(instance, "Other", CP_WINANSI), a);
    EXPECT_EQ(DdeCreateStringHandle(instance, "", CP_WINANSI), 0u);
    EXPECT_EQ(DdeCreateStringHandle(instance, "X", 437), 0u);
    EXPECT_EQ(DdeCreateStringHandle(instance, std::string(256, 'x').c_str(), CP_WINANSI), 0u);
    EXPECT_EQ(DdeCreateStringHandle(instance + 1, "PROGMAN", CP_WINANSI), 0u);

    /* Two uses: the handle lives until the second free. */
    EXPECT_TRUE(DdeFreeStringHandle(instance, a));
    EXPECT_NE(DdeConnect(instance, a, a, nullptr), 0u);
    EXPECT_TRUE(DdeFreeStringHandle(instance, b));
    EXPECT_FALSE(DdeFreeStringHandle(instance, a));
    EXPECT_EQ(DdeConnect(instance, a, a, nullptr), 0u);
    EXPECT_EQ(DdeGetLastError(instance), (UINT)DMLERR_INVALIDPARAMETER);
}

TEST_F(Ddeml, OnlyProgmanAnswers)
{
    struct Case {
        const char *service, *topic;
        bool connects;
    };
    const Case cases[] = {
        {"PROGMAN", "PROGMAN", true}, {"ProgMan", "progman", true}, {nullptr, "PROGMAN", true},
        {"PROGMAN", nullptr, true},   {"WINWORD", "PROGMAN", false}, {"PROGMAN", "System", false},
    };
    for (const Case &c : cases) {
        HCONV conversation = connect(c.service, c.topic);
        EXPECT_EQ(conversation != 0, c.connects) << (c.service ? c.service : "null") << " " << (c.topic ? c.topic : "null");
        EXPECT_EQ(DdeGetLastError(instance), c.connects ? (UINT)DMLERR_NO_ERROR : (UINT)DMLERR_NO_CONV_ESTABLISHED);
        /* Reading the error clears it. */
        EXPECT_EQ(DdeGetLastError(instance), (UINT)DMLERR_NO_ERROR);
        if (conversation) {
            EXPECT_TRUE(DdeDisconnect(conversation));
        }
    }
    EXPECT_EQ(DdeGetLastError(instance + 1), (UINT)DMLERR_DLL_NOT_INITIALIZED);
}

TEST_F(Ddeml, InitializingAgainKeepsTheInstanceAndItsConversations)
{
    HCONV conversation = connect("PROGMAN", "PROGMAN");
    ASSERT_NE(conversation, 0u);
    DWORD same = instance;
    EXPECT_EQ(DdeInitialize(&same, counting_callback, CBF_FAIL_ALLSVRXACTIONS, 0), (UINT)DMLERR_NO_ERROR);
    EXPECT_EQ(same, instance);
    EXPECT_TRUE(execute(conversation, "[CreateGroup(Tools)]"));

    /* A second instance gets an identifier of its own. */
    DWORD other = 0;
    EXPECT_EQ(DdeInitialize(&other, counting_callback, 0, 0), (UINT)DMLERR_NO_ERROR);
    EXPECT_NE(other, instance);
    EXPECT_EQ(DdeInitialize(nullptr, counting_callback, 0, 0), (UINT)DMLERR_INVALIDPARAMETER);
    DWORD none = 0;
    EXPECT_EQ(DdeInitialize(&none, nullptr, 0, 0), (UINT)DMLERR_INVALIDPARAMETER);

    /* An ended instance cannot be initialised again by its old identifier,
     * and its conversation has ended with it. */
    EXPECT_TRUE(DdeUninitialize(instance));
    EXPECT_FALSE(DdeUninitialize(instance));
    EXPECT_FALSE(DdeDisconnect(conversation));
    DWORD old = instance;
    EXPECT_EQ(DdeInitialize(&old, counting_callback, 0, 0), (UINT)DMLERR_INVALIDPARAMETER);
}

TEST_F(Ddeml, ExecuteTransactions)
{
    HCONV conversation = connect("PROGMAN", "PROGMAN");
    ASSERT_NE(conversation, 0u);

    DWORD result = 7;
    EXPECT_EQ(execute(conversation, "[CreateGroup(Tools)]", &result), (HDDEDATA)TRUE);
    EXPECT_EQ(result, (DWORD)DDE_FACK);
    EXPECT_TRUE(c_exists("windows/TOOLS.GRP"));

    /* Pointer and length: the text ends at its first zero byte. */
    const char text[] = "[AddItem(A.EXE,A)]\0[Bogus]";
    EXPECT_EQ(DdeClientTransaction(text, sizeof text, conversation, 0, 0, XTYP_EXECUTE, 1000, &result),
              (HDDEDATA)TRUE);

    /* A rejected command: no answer, and the error says so. */
    EXPECT_EQ(execute(conversation, "[Bogus]", &result), 0u);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(DdeGetLastError(instance), (UINT)DMLERR_NOTPROCESSED);

    /* A data handle belongs to DDEML once passed: it cannot be sent twice. */
    const char again[] = "[AddItem(B.EXE,B)]";
    HDDEDATA data = DdeCreateDataHandle(instance, again, sizeof again, 0, 0, 0, 0);
    ASSERT_NE(data, 0u);
    EXPECT_TRUE(DdeClientTransaction((const void *)(uintptr_t)data, 0xFFFFFFFFu, conversation, 0, 0, XTYP_EXECUTE,
                                     1000, nullptr));
    EXPECT_FALSE(DdeClientTransaction((const void *)(uintptr_t)data, 0xFFFFFFFFu, conversation, 0, 0, XTYP_EXECUTE,
                                      1000, nullptr));

    /* Only execute transactions; none on an ended conversation. */
    EXPECT_FALSE(DdeClientTransaction(text, sizeof text, conversation, 0, 0, 0x20B0 /* XTYP_REQUEST */, 1000,
                                      nullptr));
    EXPECT_TRUE(DdeDisconnect(conversation));
    EXPECT_FALSE(execute(conversation, "[AddItem(C.EXE,C)]"));
    EXPECT_FALSE(DdeDisconnect(conversation));

    std::string tools = c_file("windows/TOOLS.GRP");
    EXPECT_NE(tools.find("Name=A\r\n"), std::string::npos);
    EXPECT_NE(tools.find("Name=B\r\n"), std::string::npos);
    EXPECT_EQ(tools.find("Name=C\r\n"), std::string::npos);

    std::vector<TraceLine> executes = events("dde");
    int ok = 0, fail = 0;
    for (const TraceLine &t : executes) {
        if (!t.has("execute"))
            continue;
        (t.get("result") == "ok" ? ok : fail)++;
        if (t.get("result") == "fail") {
            EXPECT_EQ(t.get("execute"), "[Bogus]");
        }
    }
    EXPECT_EQ(ok, 3);
    EXPECT_EQ(fail, 1);
}

TEST_F(Ddeml, ExitProgmanEndsTheConversationAndTellsTheClient)
{
    HCONV conversation = connect("PROGMAN", "PROGMAN");
    ASSERT_NE(conversation, 0u);
    EXPECT_TRUE(execute(conversation, "[ExitProgman(0)]"));
    EXPECT_EQ(callback_calls, 1);
    EXPECT_EQ(callback_type, (UINT)XTYP_DISCONNECT);
    EXPECT_FALSE(execute(conversation, "[CreateGroup(Tools)]"));
    EXPECT_FALSE(DdeDisconnect(conversation));
    /* Program Manager answers a new conversation. */
    EXPECT_NE(connect("PROGMAN", "PROGMAN"), 0u);
}

TEST_F(Ddeml, DataHandlesCopyFromTheirOffset)
{
    HCONV conversation = connect("PROGMAN", "PROGMAN");
    const char text[] = "xx[CreateGroup(Tools)]";
    HDDEDATA data = DdeCreateDataHandle(instance, text, sizeof text - 2, 2, 0, 0, 0);
    ASSERT_NE(data, 0u);
    EXPECT_TRUE(DdeClientTransaction((const void *)(uintptr_t)data, 0xFFFFFFFFu, conversation, 0, 0, XTYP_EXECUTE,
                                     1000, nullptr));
    EXPECT_TRUE(c_exists("windows/TOOLS.GRP"));
    EXPECT_EQ(DdeCreateDataHandle(0, text, 4, 0, 0, 0, 0), 0u);
    EXPECT_EQ(DdeCreateDataHandle(instance, nullptr, 0x20000, 0, 0, 0, 0), 0u);
}

} // namespace

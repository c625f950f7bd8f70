/*
 * ddeml.cpp: the DDE Management Library, for clients of the built-in
 * Program Manager service.
 *
 * What it keeps, all on the program's one thread:
 * - instances: an identifier per DdeInitialize, with its callback, flags and
 *   last error; DdeInitialize given an identifier that exists re-initialises
 *   that instance (new callback and flags, handles kept);
 * - string handles: case-insensitive atoms shared by all instances, each
 *   with a use count per instance, freed when no instance uses it;
 * - conversations: the only service that answers DdeConnect is "PROGMAN"
 *   with topic "PROGMAN" (a null handle stands for any service or topic);
 * - data handles: bytes copied at creation; a handle passed to a
 *   transaction belongs to DDEML from then on and is freed after it.
 *
 * An execute transaction hands the text up to its first zero byte to the
 * service and answers synchronously, so the timeout never runs out. When
 * the service carries out ExitProgman, the server ends the conversation and
 * the client's callback gets XTYP_DISCONNECT. No server side is offered: an
 * instance can register no service of its own.
 *
 * Every call that changes something is traced: "dde call=NAME ... result=R",
 * an execute as "dde execute=TEXT conversation=N result=ok|fail".
 */
#include "dde_internal.h"

#include "../trace.h"

#include <cstring>
#include <map>

/* A data object is at most what one 16-bit global block can hold here. */
#define DDE_MAX_DATA 0x10000u
/* String handles look like global atoms; they are at most 255 characters. */
#define DDE_FIRST_STRING 0xC000u
#define DDE_MAX_STRING 255
#define DDE_FIRST_CONVERSATION 0x00010001u
#define DDE_FIRST_DATA 0x00020001u
#define DDE_ANY_LENGTH 0xFFFFFFFFu          /* transaction data is a data handle */

struct DdeInstance {
    PFNCALLBACK callback;
    DWORD flags;
    UINT last_error;
};

struct DdeString {
    std::string text;                   /* the first spelling */
    std::map<DWORD, int> uses;          /* instance -> use count */
};

struct DdeConversation {
    DWORD instance;
};

struct DdeData {
    DWORD instance;
    std::string bytes;
};

static std::map<DWORD, DdeInstance> instances;
static std::map<HSZ, DdeString> strings;
static std::map<HCONV, DdeConversation> conversations;
static std::map<HDDEDATA, DdeData> data_objects;
static DWORD next_instance = 1;
static HSZ next_string = DDE_FIRST_STRING;
static HCONV next_conversation = DDE_FIRST_CONVERSATION;
static HDDEDATA next_data = DDE_FIRST_DATA;

void w16_dde_reset(void)
{
    instances.clear();
    strings.clear();
    conversations.clear();
    data_objects.clear();
    next_instance = 1;
    next_string = DDE_FIRST_STRING;
    next_conversation = DDE_FIRST_CONVERSATION;
    next_data = DDE_FIRST_DATA;
    w16_progman_reset();
}

static DdeInstance *find_instance(DWORD instance)
{
    auto it = instances.find(instance);
    return it == instances.end() ? nullptr : &it->second;
}

static void set_error(DWORD instance, UINT error)
{
    if (DdeInstance *i = find_instance(instance))
        i->last_error = error;
}

static const DdeString *find_string(HSZ handle)
{
    auto it = strings.find(handle);
    return it == strings.end() ? nullptr : &it->second;
}

static std::string trace_string(HSZ handle)
{
    const DdeString *s = find_string(handle);
    return s ? w16_quote(s->text.c_str()) : std::string(handle ? "invalid" : "null");
}

UINT DdeInitialize(DWORD *instance, PFNCALLBACK callback, DWORD flags, DWORD)
{
    UINT result = DMLERR_NO_ERROR;
    if (!instance || !callback) {
        result = DMLERR_INVALIDPARAMETER;
    } else if (*instance != 0) {
        DdeInstance *existing = find_instance(*instance);
        if (existing) {
            existing->callback = callback;
            existing->flags = flags;
            existing->last_error = DMLERR_NO_ERROR;
        } else {
            result = DMLERR_INVALIDPARAMETER;
        }
    } else {
        DWORD id = next_instance++;
        instances[id] = DdeInstance{callback, flags, DMLERR_NO_ERROR};
        *instance = id;
    }
    w16_trace("dde call=DdeInitialize instance=%lu flags=0x%lX result=%u",
              (unsigned long)(instance ? *instance : 0), (unsigned long)flags, (unsigned)result);
    return result;
}

BOOL DdeUninitialize(DWORD instance)
{
    BOOL result = FALSE;
    if (find_instance(instance)) {
        for (auto it = conversations.begin(); it != conversations.end();)
            it = it->second.instance == instance ? conversations.erase(it) : std::next(it);
        for (auto it = data_objects.begin(); it != data_objects.end();)
            it = it->second.instance == instance ? data_objects.erase(it) : std::next(it);
        for (auto it = strings.begin(); it != strings.end();) {
            it->second.uses.erase(instance);
            it = it->second.uses.empty() ? strings.erase(it) : std::next(it);
        }
        instances.erase(instance);
        result = TRUE;
    }
    w16_trace("dde call=DdeUninitialize instance=%lu result=%d", (unsigned long)instance, result);
    return result;
}

HSZ DdeCreateStringHandle(DWORD instance, LPCSTR text, int code_page)
{
    HSZ result = 0;
    if (!find_instance(instance) || !text || (code_page != 0 && code_page != CP_WINANSI) ||
        strlen(text) > DDE_MAX_STRING) {
        set_error(instance, DMLERR_INVALIDPARAMETER);
    } else if (text[0] != '\0') {
        /* An empty text has no atom: its handle is 0, as in Windows. */
        for (auto &entry : strings) {
            if (lstrcmpi(entry.second.text.c_str(), text) == 0) {
                result = entry.first;
                break;
            }
        }
        if (!result) {
            result = next_string++;
            strings[result].text = text;
        }
        strings[result].uses[instance]++;
    }
    w16_trace("dde call=DdeCreateStringHandle instance=%lu text=%s result=%lu", (unsigned long)instance,
              w16_quote(text ? text : "").c_str(), (unsigned long)result);
    return result;
}

BOOL DdeFreeStringHandle(DWORD instance, HSZ handle)
{
    BOOL result = FALSE;
    auto it = strings.find(handle);
    if (find_instance(instance) && it != strings.end()) {
        auto use = it->second.uses.find(instance);
        if (use != it->second.uses.end()) {
            if (--use->second == 0)
                it->second.uses.erase(use);
            if (it->second.uses.empty())
                strings.erase(it);
            result = TRUE;
        }
    }
    if (!result)
        set_error(instance, DMLERR_INVALIDPARAMETER);
    w16_trace("dde call=DdeFreeStringHandle instance=%lu handle=%lu result=%d", (unsigned long)instance,
              (unsigned long)handle, result);
    return result;
}

/* Whether a name handle stands for PROGMAN (null: any name). */
static bool names_progman(HSZ handle)
{
    if (handle == 0)
        return true;
    const DdeString *s = find_string(handle);
    return s && lstrcmpi(s->text.c_str(), "PROGMAN") == 0;
}

HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, void *)
{
    HCONV result = 0;
    if (!find_instance(instance)) {
        /* No instance: nothing to record the error in. */
    } else if ((service && !find_string(service)) || (topic && !find_string(topic))) {
        set_error(instance, DMLERR_INVALIDPARAMETER);
    } else if (!names_progman(service) || !names_progman(topic)) {
        set_error(instance, DMLERR_NO_CONV_ESTABLISHED);
    } else {
        result = next_conversation++;
        conversations[result] = DdeConversation{instance};
    }
    w16_trace("dde call=DdeConnect instance=%lu service=%s topic=%s result=%lu", (unsigned long)instance,
              trace_string(service).c_str(), trace_string(topic).c_str(), (unsigned long)result);
    return result;
}

BOOL DdeDisconnect(HCONV conversation)
{
    BOOL result = conversations.erase(conversation) ? TRUE : FALSE;
    w16_trace("dde call=DdeDisconnect conversation=%lu result=%d", (unsigned long)conversation, result);
    return result;
}

HDDEDATA DdeCreateDataHandle(DWORD instance, const void *data, DWORD length, DWORD offset, HSZ item, UINT format,
                             UINT)
{
    HDDEDATA result = 0;
    if (!find_instance(instance)) {
        /* No instance: no handle. */
    } else if (length > DDE_MAX_DATA || offset > DDE_MAX_DATA || (item && !find_string(item))) {
        set_error(instance, DMLERR_INVALIDPARAMETER);
    } else {
        DdeData object{instance, std::string()};
        if (data)
            object.bytes.assign((const char *)data + offset, length);
        else
            object.bytes.assign(length, '\0');
        result = next_data++;
        data_objects[result] = std::move(object);
    }
    w16_trace("dde call=DdeCreateDataHandle instance=%lu length=%lu format=%u result=%lu",
              (unsigned long)instance, (unsigned long)length, format, (unsigned long)result);
    return result;
}

/* The server ended a conversation: forget it and tell the client. */
static void server_disconnects(HCONV conversation)
{
    auto it = conversations.find(conversation);
    if (it == conversations.end())
        return;
    DWORD instance = it->second.instance;
    conversations.erase(it);
    if (DdeInstance *i = find_instance(instance)) {
        HDDEDATA answer = i->callback(XTYP_DISCONNECT, 0, conversation, 0, 0, 0, 0, 0);
        w16_trace("dde callback=XTYP_DISCONNECT conversation=%lu result=%lu", (unsigned long)conversation,
                  (unsigned long)answer);
    }
}

HDDEDATA DdeClientTransaction(const void *data, DWORD length, HCONV conversation, HSZ, UINT, UINT type,
                              DWORD, DWORD *result)
{
    if (result)
        *result = 0;
    /* The bytes of the transaction; a data handle passes to DDEML here. */
    std::string bytes;
    bool have_data = false;
    if (length == DDE_ANY_LENGTH) {
        auto object = data_objects.find((HDDEDATA)(uintptr_t)data);
        if (object != data_objects.end()) {
            bytes = std::move(object->second.bytes);
            data_objects.erase(object);
            have_data = true;
        }
    } else if (data && length <= DDE_MAX_DATA) {
        bytes.assign((const char *)data, length);
        have_data = true;
    }

    auto it = conversations.find(conversation);
    if (it == conversations.end() || type != XTYP_EXECUTE || !have_data) {
        if (it != conversations.end())
            set_error(it->second.instance, type != XTYP_EXECUTE ? DMLERR_NOTPROCESSED : DMLERR_INVALIDPARAMETER);
        w16_trace("dde call=DdeClientTransaction conversation=%lu type=0x%04X result=0",
                  (unsigned long)conversation, type);
        return 0;
    }
    DWORD instance = it->second.instance;

    size_t end = bytes.find('\0');
    std::string text = bytes.substr(0, end);
    std::string error;
    int outcome = w16_progman_execute(text.c_str(), error);
    if (outcome == W16_PROGMAN_FAILED)
        w16_trace("dde execute=%s conversation=%lu result=fail error=%s", w16_quote(text.c_str()).c_str(),
                  (unsigned long)conversation, w16_quote(error.c_str()).c_str());
    else
        w16_trace("dde execute=%s conversation=%lu result=ok", w16_quote(text.c_str()).c_str(),
                  (unsigned long)conversation);
    if (outcome == W16_PROGMAN_FAILED) {
        set_error(instance, DMLERR_NOTPROCESSED);
        return 0;
    }
    if (result)
        *result = DDE_FACK;
    if (outcome == W16_PROGMAN_EXIT)
        server_disconnects(conversation);
    return (HDDEDATA)TRUE;
}

UINT DdeGetLastError(DWORD instance)
{
    DdeInstance *i = find_instance(instance);
    if (!i)
        return DMLERR_DLL_NOT_INITIALIZED;
    UINT error = i->last_error;
    i->last_error = DMLERR_NO_ERROR;
    return error;
}

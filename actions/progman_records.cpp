/*
 * progman_records.cpp: OP_PROGMAN_OPEN, OP_PROGMAN_COMMAND and
 * OP_PROGMAN_CLOSE, a DDE conversation with Program Manager.
 *
 * The open starts a DDEML client instance and connects to service and topic
 * "PROGMAN"; each command is sent as one synchronous execute transaction;
 * the close disconnects, lets the window system run once and ends the
 * instance. No result is examined and nothing is reported: a command sent
 * without a conversation simply reaches nothing, and is logged all the same.
 */
#include "progman_records.h"

#include "../core/installer_state.h"
#include "../core/interpreter.h"
#include "../screen/message_pump.h"
#include "handlers.h"
#include "install_log.h"
#include "macros.h"

#include <cstdint>

DWORD dde_instance = 0;
HCONV progman_conversation = 0;

HDDEDATA CALLBACK dde_callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, DWORD, DWORD) { return 0; }

int progman_open_record(void)
{
    if (install_mode == MODE_TEST)
        return 0;
    progman_conversation = 0;
    if (DdeInitialize(&dde_instance, dde_callback, CBF_FAIL_ALLSVRXACTIONS, 0) != DMLERR_NO_ERROR)
        return 0;
    HSZ progman = DdeCreateStringHandle(dde_instance, PROGMAN_SERVICE, CP_WINANSI);
    progman_conversation = DdeConnect(dde_instance, progman, progman, nullptr);
    DdeFreeStringHandle(dde_instance, progman);
    return 0;
}

int progman_command_record(void)
{
    if (install_mode == MODE_TEST)
        return 0;
    expand_macros(work_text, record_string(0), WORK_TEXT_SIZE);
    HDDEDATA data = DdeCreateDataHandle(dde_instance, work_text, (DWORD)lstrlen(work_text) + 1, 0, 0, 0, 0);
    /* Length 0xFFFFFFFF: the first argument is the data handle, which
     * DDEML takes over with the transaction. */
    DdeClientTransaction((const void *)(uintptr_t)data, 0xFFFFFFFFu, progman_conversation, 0, 0, XTYP_EXECUTE,
                         PROGMAN_TIMEOUT_MS, nullptr);
    log_action(work_text, nullptr);
    return 0;
}

int progman_close_record(void)
{
    if (install_mode == MODE_TEST)
        return 0;
    if (progman_conversation == 0)
        return 0;
    DdeDisconnect(progman_conversation);
    pump_messages(0);
    DdeUninitialize(dde_instance);
    /* Both handles are gone now: clearing them lets a later open start
     * afresh and keeps later commands off the ended conversation. */
    progman_conversation = 0;
    dde_instance = 0;
    return 0;
}

/*
 * progman_records.h: the Program Manager conversation of OP_PROGMAN_OPEN,
 * OP_PROGMAN_COMMAND and OP_PROGMAN_CLOSE.
 *
 * dde_instance is the DDEML instance (0: none), progman_conversation the
 * conversation with Program Manager (0: none). Both are 0 at program start;
 * an open sets them, a close that ends a conversation clears them again, so
 * that a script may open Program Manager a second time.
 */
#ifndef I16_PROGMAN_RECORDS_H
#define I16_PROGMAN_RECORDS_H

#include "../platform/windows.h"

#define PROGMAN_SERVICE "PROGMAN"           /* service and topic */
#define PROGMAN_TIMEOUT_MS 1000             /* wait for an execute's answer */

extern DWORD dde_instance;
extern HCONV progman_conversation;

/* The instance's DDEML callback: a client only, it answers every call with
 * no data handle. */
HDDEDATA CALLBACK dde_callback(UINT type, UINT format, HCONV conversation, HSZ string1, HSZ string2,
                               HDDEDATA data, DWORD data1, DWORD data2);

#endif

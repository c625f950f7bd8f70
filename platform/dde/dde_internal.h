/*
 * dde_internal.h: what the DDEML of the platform and its built-in Program
 * Manager service share, and what tests reach of them.
 *
 * DDEML (ddeml.cpp) keeps the instances, string handles, conversations and
 * data handles; the only server it knows is the built-in PROGMAN service
 * (progman_service.cpp), which it hands every execute string of a
 * conversation. The service parses the string whole (progman_parse.cpp)
 * before it changes anything.
 */
#ifndef W16_DDE_INTERNAL_H
#define W16_DDE_INTERNAL_H

#include "../windows.h"

#include <string>
#include <vector>

/* ---- Program Manager commands ------------------------------------------ */

#define W16_PROGMAN_MAX_ARGS 9          /* AddItem's nine arguments */

struct W16ProgmanCommand {
    std::string name;                   /* as written: "AddItem", "addItem", ... */
    std::vector<std::string> args;      /* quotes removed, blanks around trimmed */
};

/* Splits an execute string into its bracketed commands. False, with a
 * message in error, when the string holds no command or any part of it is
 * not in the command syntax; commands is then empty. The names
 * and argument counts are checked by the service, not here. */
bool w16_progman_parse(const char *text, std::vector<W16ProgmanCommand> &commands, std::string &error);

/* ---- The service --------------------------------------------------------- */

/* Outcome of one execute string. */
#define W16_PROGMAN_OK 0                /* every command carried out, files written */
#define W16_PROGMAN_FAILED 1            /* nothing changed */
#define W16_PROGMAN_EXIT 2              /* carried out; the last command was ExitProgman */

/* Carries out the commands of one execute string against the groups in
 * C:\WINDOWS\PROGMAN.INI and their group files: all of them, or (on a
 * command that cannot be parsed or carried out) none. */
int w16_progman_execute(const char *text, std::string &error);

/* Forgets the service's current group (a new Program Manager). */
void w16_progman_reset(void);

/* Ends every DDEML instance and forgets every handle (tests start afresh). */
void w16_dde_reset(void);

#endif

/*
 * regdb_record.cpp: OP_ADD_REGDB, one value set in the registration
 * database. Key and value are expanded (the key into work_text, the value
 * into work_name); the key path is relative to HKEY_CLASSES_ROOT. The result
 * of RegSetValue is not examined: the log line is written either way.
 */
#include "../core/installer_state.h"
#include "../core/interpreter.h"
#include "handlers.h"
#include "install_log.h"
#include "macros.h"

int add_regdb_record(void)
{
    if (install_mode == MODE_TEST)
        return 0;
    expand_macros(work_text, record_string(0), WORK_TEXT_SIZE);
    expand_macros(work_name, record_string(1), WORK_NAME_SIZE);
    RegSetValue(HKEY_CLASSES_ROOT, work_text, REG_SZ, work_name, 0);
    log_action(work_text, work_name);
    return 0;
}

/*
 * message_pump.cpp: the message pump. Until the progress dialog exists there
 * is nothing to repaint or pace, so the pump returns at once.
 */
#include "message_pump.h"

#include "../core/installer_state.h"

void pump_messages(int wait)
{
    (void)wait;
    if (!progress_dialog)
        return;
}

/*
 * message_pump.h: where long work lets the window system run.
 *
 * pump_messages(0) runs after every script record, pump_messages(1) before
 * every compressed block. It does nothing while no progress dialog exists.
 */
#ifndef I16_MESSAGE_PUMP_H
#define I16_MESSAGE_PUMP_H

#define PACING_TIMER_ID 8297        /* the pacing timer, set on the main window */
#define PACING_INTERVAL_MS 500

void pump_messages(int wait);

#endif

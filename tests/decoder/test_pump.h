/*
 * test_pump.h: the message pump as the decoder tests see it.
 *
 * The decoder calls its pump hook with 1 before every block; the hook is
 * pump_messages below. The tests count the calls and can run a function at
 * each one (for example to set cancel_requested at the n-th block, as a
 * click on Cancel would).
 */
#ifndef I16_TESTS_DECODER_TEST_PUMP_H
#define I16_TESTS_DECODER_TEST_PUMP_H

#include <functional>

extern int pump_calls;
extern std::function<void(int call)> pump_hook; /* call counts from 1 */

void pump_messages(int wait);

#endif

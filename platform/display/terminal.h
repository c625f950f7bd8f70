/*
 * terminal.h: the terminal the run was started on, as the terminal display
 * uses it (W16_DISPLAY=terminal, or auto without a desktop when stdin and
 * stderr are a terminal): text written to stderr in the terminal's
 * encoding, and keys read from stdin while a question waits, turned into
 * W16InputEvents as a keyboard would send them.
 *
 * Keys are read only while USER asks (w16_terminal_ask): then the terminal
 * gives them one by one without echo; otherwise it keeps its own mode and
 * whatever is typed waits in it for the next question.
 */
#ifndef W16_DISPLAY_TERMINAL_H
#define W16_DISPLAY_TERMINAL_H

#include <string>

#include "display.h"

/* stdin and stderr are both a terminal. */
bool w16_terminal_available(void);
/* Starts (on) or ends (off) reading keys for a question. */
void w16_terminal_ask(bool on);
/* While asking: delivers the next key pressed, waiting up to timeout_ms for
 * it (0: only what is there); true when it delivered one. One key at a
 * time, so that each reaches the program before the next is looked at (a
 * key typed ahead answers the next question, not this one twice). Else it
 * waits timeout_ms and returns false. */
bool w16_terminal_poll(int timeout_ms, W16InputHandler handler);
/* stdin has ended (closed, or the terminal hung up): nobody can answer. */
bool w16_terminal_input_ended(void);
/* Writes text that is already in the terminal's encoding to stderr. */
void w16_terminal_write(const std::string &text);
/* The terminal's width in columns (80 when it does not say). */
int w16_terminal_width(void);

/* Turns the bytes a terminal sends for keys into input events, one at a
 * time: the event of the first key in bytes[0, length) and how many bytes
 * it took (0 when the bytes end inside a key's sequence and more may come;
 * `complete` says that no more will, so a lone Escape is the Escape key).
 * A key that means nothing here (an unknown sequence, a character outside
 * the code page) takes its bytes and gives an event with neither key nor
 * character, which is not delivered. Exposed for tests. */
size_t w16_terminal_decode_key(const char *bytes, size_t length, bool complete, W16InputEvent *event);

#endif

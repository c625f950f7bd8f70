/*
 * pending_handlers.cpp: record kinds this build does not carry out yet. Each
 * handler does nothing and the run goes on with the next record; a handler
 * moves to its own file when its record kind is built.
 */
#include "handlers.h"
#include "macros.h"


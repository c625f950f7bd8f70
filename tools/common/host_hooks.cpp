/*
 * host_hooks.cpp: what the installer's decoder calls out to, as the tools
 * have it. The tools have no windows: the message pump has nothing to do.
 */
void pump_messages(int) {}

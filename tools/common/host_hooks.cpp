/*
 * host_hooks.cpp: what the installer's decoder calls out to, as the tools
 * have it. The tools have no windows: the message pump has nothing to do,
 * and the disk prompt is refused (the tools never read on into further
 * volume files through the volume switch).
 */
void pump_messages(int) {}
int show_prompt_dialog(void) { return 2; }

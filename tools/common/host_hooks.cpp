/*
 * host_hooks.cpp: what the installer's decoder and macro code call out to,
 * as the tools have it. The tools have no windows: the message pump has
 * nothing to do, the disk prompt is refused (the tools never read on into
 * further volume files through the volume switch), and the manual-mode
 * directory prompt is never asked (the tools take every default).
 */
void pump_messages(int) {}
int show_prompt_dialog(void) { return 2; }
int confirm_system_directory(int) { return 0; }

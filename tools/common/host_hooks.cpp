/*
 * host_hooks.cpp: what the installer's macro code calls out to, as the
 * tools have it. The tools have no windows: the manual-mode directory
 * prompt is never asked (the tools take every default). The decoder's own
 * calls upward (the message pump, the disk prompt) go through hooks that
 * the tools leave unset: no pump, and a disk prompt that counts as
 * cancelled (the tools never read on into further volume files through the
 * volume switch).
 */
int confirm_system_directory(int) { return 0; }

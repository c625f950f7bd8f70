/*
 * installer_hooks.cpp: the hooks through which the core calls up, all null
 * until start-up sets them.
 */
#include "installer_hooks.h"

InstallerHooks installer_hooks = {nullptr, nullptr, nullptr, nullptr};

#pragma once
// Manual pages (section 1, roff) made from the command tables.

#include <QString>

#include "command_table.h"

// "lintrope-warp.1", "lintrope-template-check.1".
QString ManPageName(const CommandDef& command);
QString ManPage(const CommandDef& command);
// The window's page, which takes no options.
QString WindowManPage();

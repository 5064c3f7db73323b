// The keys of terminal mode.
#pragma once

#include "screen/terminal.h"
#include "util/short_string.h"

namespace corvane {

struct AppObjects;

// The function-key sequences F1-F10 for vt100/ansi and for linux.
extern const ShortString vt100FunctionKeyTable[10];
extern const ShortString linuxFunctionKeyTable[10];

// Consumes exactly one key (an extended key counts as one) and acts on it.
void HandleTerminalKey(AppObjects& app);

}  // namespace corvane

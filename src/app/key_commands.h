// The keys of terminal mode.
#pragma once

namespace corvane {

// Consumes exactly one key (an extended key counts as one) and acts on it.
void HandleTerminalKey();

}  // namespace corvane

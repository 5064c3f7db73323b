/*
 * Defines the single shared Settings and restores built-in defaults.
 */
#include "util/settings.h"

namespace corvane {

Settings settings;

void ResetSettings() {
  settings = Settings{};
}

}  // namespace corvane

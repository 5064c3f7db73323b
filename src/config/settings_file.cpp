#include "config/settings_file.h"

#include "util/settings.h"

namespace corvane {

// The settings file is not read yet: the built-in defaults hold.
void LoadSettings() {
  ResetSettings();
}

}  // namespace corvane

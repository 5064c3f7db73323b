// The program's long-lived objects as terminal mode reaches them, fresh for
// one test: what the Program owns in the running program.
//
//   FreshAppObjects objects;
//   MainLoopPass(objects.app);
#pragma once

#include "app/app_objects.h"
#include "config/preferences_file.h"
#include "phonebook/dialer.h"
#include "phonebook/phonebook_file.h"

namespace corvane {

struct FreshAppObjects {
  Preferences preferences;
  Phonebook phonebook;
  Dialer dialer;
  AppObjects app{preferences, phonebook, dialer};
};

}  // namespace corvane

#include "phonebook/phonebook_screen.h"

namespace corvane {

// The phonebook is not built yet: Alt-D does nothing for now.
void PhonebookScreen() {}

}  // namespace corvane

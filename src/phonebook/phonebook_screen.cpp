#include "phonebook/phonebook_screen.h"

#include "screen/screen.h"

namespace corvane {

// Until the phonebook exists the program starts offline and says how to call.
void PhonebookScreen() {
  WriteLine("No phonebook yet: start corvane with a host to call.");
}

}  // namespace corvane

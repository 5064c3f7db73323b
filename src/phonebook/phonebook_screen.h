// The phonebook of 100 hosts: list, dialling with redial, quick dial, edit,
// delete, help, configuration and quit.
#pragma once

#include <cstdint>

#include "phonebook/phonebook_file.h"

namespace corvane {

class Dialer;
class StatusBar;

// The list arithmetic of Up (72), Down (80), PgUp (73) and PgDn (81); other
// codes change nothing.
void MovePhonebookCursor(PhonebookCursor& cursor, uint8_t key);

// Returns once a connection is made (session.socket non-zero) or the user has
// left; may also end the program (Alt-X).
void PhonebookScreen(Phonebook& book, Dialer& dialer, StatusBar& statusBar);

// Empties entry n in place (all 197 bytes zero) and writes its slot; nothing
// when corv.fon cannot be opened.
void ClearEntry(Phonebook& book, int n);

}  // namespace corvane

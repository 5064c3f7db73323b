// The phonebook of 100 hosts: list, dialling with redial, quick dial, edit,
// delete, help, configuration and quit.
#pragma once

#include <cstdint>

namespace corvane {

class StatusBar;

// The selection, kept for the whole run so the screen reopens where it was.
// Always currentEntry = topEntry + barRow - 1.
struct PhonebookCursor {
  int currentEntry = 1;  // 1-100
  int topEntry = 1;      // 1-90, the entry in the first list row
  int barRow = 1;        // 1-11
};
extern PhonebookCursor phonebookCursor;
void ResetPhonebookCursor();

// The list arithmetic of Up (72), Down (80), PgUp (73) and PgDn (81); other
// codes change nothing.
void MovePhonebookCursor(PhonebookCursor& cursor, uint8_t key);

// Returns once a connection is made (session.socket non-zero) or the user has
// left; may also end the program (Alt-X).
void PhonebookScreen(StatusBar& statusBar);

// Empties entry n in place (all 197 bytes zero) and writes its slot; nothing
// when corv.fon cannot be opened.
void ClearEntry(int n);

}  // namespace corvane

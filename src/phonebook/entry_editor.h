// The phonebook entry editor (F1 in the phonebook).
#pragma once

namespace corvane {

struct Phonebook;

// Edits the selected entry field by field; Esc writes it back to its slot.
// Does nothing when corv.fon cannot be opened.
void EditEntry(Phonebook& book);

}  // namespace corvane

// The phonebook entry editor (F1 in the phonebook).
#pragma once

namespace corvane {

// Edits entry currentEntry field by field; Esc writes it back to its slot.
// Does nothing when corv.fon cannot be opened.
void EditEntry();

}  // namespace corvane

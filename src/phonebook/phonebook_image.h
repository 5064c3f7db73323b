// The stored picture of the phonebook screen, drawn once per visit; the list
// rows, the details and the dial box values are written over it.
#pragma once

#include "util/screen_types.h"

namespace corvane {

// Built on first use.
const ScreenImage& PhonebookImage();

}  // namespace corvane

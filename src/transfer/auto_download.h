#pragma once

#include "util/short_string.h"

namespace corvane {

// Offered every received block that holds a CAN (24); may run a whole
// transfer and append bytes it read to the block. True when a transfer ran.
bool ZmodemDetect(ShortString& block);

}  // namespace corvane

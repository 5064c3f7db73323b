#include "config/tips.h"

namespace corvane {

// The tips are not written yet; the banner goes without one.
void ShowTip() {}

}  // namespace corvane

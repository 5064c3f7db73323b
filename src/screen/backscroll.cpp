#include "screen/backscroll.h"

namespace corvane {

// The history and the grab are not kept yet: the keys that open them do
// nothing for now, and there is never anything to paste or save.
void ShowBackscroll() {}
void GrabText() {}
void PasteGrab() {}
bool SaveGrab(const ShortString&) {
  return false;
}

}  // namespace corvane

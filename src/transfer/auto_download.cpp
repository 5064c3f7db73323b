#include "transfer/auto_download.h"

namespace corvane {

// Transfers are not built yet: the block is displayed as it is.
bool ZmodemDetect(ShortString&) {
  return false;
}

}  // namespace corvane

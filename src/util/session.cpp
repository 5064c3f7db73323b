/*
 * Defines the single shared Session and resets it to defaults.
 */
#include "util/session.h"

namespace corvane {

Session session;

void ResetSession() {
  session = Session{};
}

}  // namespace corvane

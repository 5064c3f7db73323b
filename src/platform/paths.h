// Where the running program lives.
#pragma once

#include <string>

namespace corvane {

// Full path of the running executable (from /proc/self/exe); empty when the
// system cannot tell.
std::string ExecutablePath();

}  // namespace corvane

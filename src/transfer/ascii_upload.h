// Sends a file's bytes to the remote side exactly as they are.
#pragma once

#include "util/short_string.h"

namespace corvane {

class Connection;

void AsciiUpload(Connection& connection, const ShortString& path);

}  // namespace corvane

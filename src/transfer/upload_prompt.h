// The upload entry point of terminal mode (PgUp) and of a board's upload
// request.
#pragma once

namespace corvane {

// Asks for the protocol first unless zmodemOnly, then for the file to send.
void UploadPrompt(bool zmodemOnly);

}  // namespace corvane

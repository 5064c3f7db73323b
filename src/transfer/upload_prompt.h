// The upload entry point of terminal mode (PgUp) and of a board's upload
// request.
#pragma once

namespace corvane {

class TransferRunner;
class Emulator;

// How the user answered the prompt.
enum class UploadAnswer {
  kDeclined,  // Esc, or no name at all
  kAnswered,  // a name was given (the upload ran, or its failure was said)
};

// Asks for the protocol first unless zmodemOnly, then for the file to send.
UploadAnswer UploadPrompt(Emulator& emulator, TransferRunner& transfers, bool zmodemOnly);

}  // namespace corvane

#include "transfer/upload_prompt.h"

#include <sys/stat.h>

#include <climits>
#include <string>
#include <vector>

#include "config/prompt_boxes.h"
#include "screen/keyboard.h"
#include "screen/line_field.h"
#include "screen/pipe_text.h"
#include "screen/screen.h"
#include "transfer/ascii_upload.h"
#include "transfer/run_transfer.h"
#include "transfer/transfer_summary.h"
#include "transfer/upload_files.h"
#include "transfer/zmodem_link.h"
#include "util/cp437.h"
#include "util/key_codes.h"

namespace corvane {

namespace {

void WritePipeAt(int column, int row, const std::string& text) {
  MoveInWindow(column, row);
  WritePipeText(text);
}

void DrawChoices(bool zmodem) {
  WritePipeAt(29, 10, zmodem ? "|19 |08A|15SCii " : "|21 |08A|15SCii ");
  WritePipeAt(42, 10, zmodem ? "|21 |08Z|15-Modem " : "|19 |08Z|15-Modem ");
}

// The protocol question; false when ESC ended it.
bool AskProtocol(bool& zmodem) {
  SaveScreen(1);
  SetWindow(1, screen.TerminalTop, 80, 25);
  WritePipeAt(25, 9,
              "|11|19\xB2\xDF |01p|09ick |01a|09n |01u|09pload |01p|09rotocol! |08\xB0|15\xB0|16");
  WritePipeAt(25, 10, "|11|19\xB1    |08A|15SCii        |08Z|15-Modem    \xB1|16");
  WritePipeAt(25, 11, "|11|19\xB0|04\xB0|03|16\xDB|19                         |15\xDC\xB2|16");
  zmodem = false;
  DrawChoices(zmodem);
  HideCursor();
  for (;;) {
    // A key without a character is never the letter of its scan code (F7
    // is not A): only Left and Right, or K and M, move the choice.
    const WholeKey key = ReadWholeKey();
    bool confirmed = false;
    if (key.IsLetter('A')) {
      zmodem = false;
      confirmed = true;
    } else if (key.IsLetter('Z')) {
      zmodem = true;
      confirmed = true;
    } else if (key.IsScan(kLeft) || key.IsLetter('K')) {
      zmodem = false;
    } else if (key.IsScan(kRight) || key.IsLetter('M')) {
      zmodem = true;
    } else if (key.Is(kEsc)) {
      RestoreScreen(1);
      ShowCursor();
      return false;
    } else if (key.Is(kEnter)) {
      confirmed = true;
    }
    DrawChoices(zmodem);
    if (confirmed) break;
  }
  RestoreScreen(1);
  ShowCursor();
  return true;
}

bool PathExists(const ShortString& name) {
  struct stat info {};
  return stat(name.str().c_str(), &info) == 0;
}

// A prompt whose names found nothing to send: each counts as a failed file.
TransferSummary MissingFiles(const std::vector<std::string>& notes) {
  TransferSummary summary;
  summary.Start(true);
  for (const std::string& note : notes) {
    ++summary.filesFailed;
    summary.AddNote(note);
  }
  summary.Finish();
  return summary;
}

}  // namespace

UploadAnswer UploadPrompt(Emulator& emulator, TransferRunner& transfers, bool zmodemOnly) {
  bool zmodem = true;
  if (!zmodemOnly && !AskProtocol(zmodem)) return UploadAnswer::kDeclined;

  SaveScreen(1);
  DrawPromptFrame();
  WritePipeAt(14, 10, PromptText("File To Upload|15: |13").str());
  // Long enough for several names or one path as long as the system allows.
  const std::string line =
      ReadTextField(30, 2 * PATH_MAX, 36, 10, 13, 8, static_cast<char>(kSquare), std::string());
  bool report = false;
  TransferSummary summary;
  const bool declined = line.find_first_not_of(" \t") == std::string::npos;
  if (declined) {
    // Nothing typed, or Esc.
  } else if (!zmodem) {
    const ShortString name(line);
    if (PathExists(name)) {
      AsciiUpload(transfers.connection(), name);
    } else {
      summary = MissingFiles({"file not found: " + name.str()});
      report = true;
    }
  } else {
    const UploadRequest request = ExpandUploadLine(line);
    if (request.files.empty()) {
      // Said where it can be read, not an empty window that comes and goes.
      summary = MissingFiles(request.notes);
      report = !request.notes.empty();
    } else {
      report = transfers.Enabled();
      if (report)
        summary = transfers.RunUpload(transfers.TransferConnection(), kNominalLineSpeed, request,
                                      ShortString(line));
      SetWindow(1, screen.TerminalTop, 80, 25);
    }
  }
  RestoreScreen(1);
  if (report) {
    ReportTransfer(emulator, summary);
    transfers.SettleAfterTransfer();
  }
  return declined ? UploadAnswer::kDeclined : UploadAnswer::kAnswered;
}

}  // namespace corvane

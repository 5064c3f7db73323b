/*
 * Asks for a file name in a prompt box and lets its extension pick the export form, refusing any
 * other extension. A bare name is placed in the download folder, which is created first, and an
 * existing file is replaced only after MayWriteFile allows it. The export is written in one
 * replacement, and the outcome is shown in a message box.
 */
#include "app/history_export_prompt.h"

#include <string>

#include "config/prompt_boxes.h"
#include "platform/whole_file.h"
#include "screen/history_export.h"
#include "screen/line_field.h"
#include "screen/pipe_text.h"
#include "screen/screen.h"
#include "transfer/download_folder.h"
#include "util/cp437.h"
#include "util/settings.h"

namespace corvane {

void ExportHistoryPrompt(const Backscroll& history) {
  DrawPromptFrame();
  MoveInWindow(14, 10);
  WritePipeText(PromptText("Backscroll Filename|15: |13"));
  bool cancelled = false;
  ShortString name =
      ReadLineField(25, 80, 41, 10, 13, 8, static_cast<char>(kSquare), "", &cancelled);
  if (cancelled || name.empty()) return;

  const ExportForm form = ExportFormFor(name.view());
  if (form == ExportForm::kUnknown) {
    MessageBox("Name the file .txt, .ans or .html");
    return;
  }
  std::string path = name.str();
  // name is not empty here, so path[0] exists; any name not starting with '/' is joined onto the
  // folder.
  if (path[0] != '/') {
    const std::string folder = DownloadFolder(settings.downloadPath.view());
    int error = 0;
    if (!EnsureFolder(folder, error)) {
      // The folder text ends in a slash, which is cut off for the message.
      SaveFailedBox(folder.substr(0, folder.size() - 1), error);
      return;
    }
    path = folder + path;
  }
  if (!MayWriteFile(path)) return;

  if (int error = ReplaceFileWhole(path, ExportHistory(history, form)); error != 0) {
    SaveFailedBox(path, error);
    return;
  }
  const ShortString saved = "Backscroll saved to ";
  MessageBox(saved + FittedPath(path, kMessageBoxRoom - saved.size()));
}

}  // namespace corvane

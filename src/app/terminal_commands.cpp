#include "app/terminal_commands.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "config/macros.h"
#include "config/prompt_boxes.h"
#include "net/byte_channel.h"
#include "net/connection.h"
#include "net/sockets.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/shell.h"
#include "screen/backscroll.h"
#include "screen/emulator.h"
#include "screen/line_field.h"
#include "screen/pipe_text.h"
#include "screen/screen.h"
#include "util/cp437.h"
#include "util/session.h"
#include "util/strings.h"

namespace corvane {

namespace {

constexpr int kLoginPauseMillis = 250;
constexpr int kShellPauseMillis = 250;

std::string ToUtf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

}  // namespace

void ShellCommandPrompt(TerminalFrontEnd& frontEnd, Clock& clock) {
  SaveScreen(1);
  SetWindow(1, screen.TerminalTop, 80, 25);
  ClearWindow();
  WritePipeText("|05|16\xDC|13|21\xDC|16 |15Corvane! Command Prompt");
  WritePipeLine(" |13|21\xDC|05|16\xDC");
  WritePipeLine(" \xDF |08~~~~~~~~~~~~~~~~~~~~~~~ |05\xDF");

  char directory[PATH_MAX];
  bool haveDirectory = getcwd(directory, sizeof directory) != nullptr;
  screen.CurrentAttr = 7;
  PresentScreen();
  clock.SleepMillis(kShellPauseMillis);

  // The shell runs on the user's own terminal screen, where our header is
  // not; repeat it there in plain text.
  std::string header =
      ToUtf8("\xDC\xDC Corvane! Command Prompt \xDC\xDC") + " (type exit to return)\r\n";
  RunUserShell(frontEnd, header);

  if (haveDirectory && chdir(directory) != 0) {
    // Going back is best effort; the directory may be gone.
  }
  RestoreScreen(1);
}

void QuickLogin(Connection& connection, Clock& clock) {
  if (session.loginName.empty()) return;
  ShortString line = ExpandTokens(session.loginName);
  line += "\r";
  ChannelSendString(connection, line);
  clock.SleepMillis(kLoginPauseMillis);
  line = ExpandTokens(session.password);
  line += "\r";
  ChannelSendString(connection, line);
}

void ResetTerminal(Emulator& emulator) {
  screen.CurrentAttr = 7;
  SetWindow(1, screen.TerminalTop, 80, 25);
  emulator.AbandonSequence();
  emulator.State().LineDrawing = false;
  ClearWindow();
}

void SaveGrabPrompt(const Grab& grab) {
  SaveScreen(1);
  DrawPromptFrame();
  MoveInWindow(14, 10);
  WritePipeText(PromptText("ScreenGrab Filename|15: |13"));
  const ShortString name = ReadLineField(25, 80, 41, 10, 13, 8, static_cast<char>(kSquare), "");
  // Esc, or Enter on nothing: the user changed their mind.
  if (!name.empty()) SaveGrabAs(grab, name.str());
  RestoreScreen(1);
}

void SaveGrabAs(const Grab& grab, const std::string& name) {
  if (grab.GrabCount() == 0) {
    MessageBox("Nothing grabbed yet: Alt-G marks the text first");
    return;
  }
  if (!MayWriteFile(name)) return;
  errno = 0;
  if (!grab.SaveGrab(ShortString(name))) {
    SaveFailedBox(name, errno != 0 ? errno : EIO);
    return;
  }
  // A name without a folder is taken in the program's working folder; the
  // message says which folder that is.
  std::string path = name;
  if (path[0] != '/') {
    char folder[PATH_MAX];
    if (getcwd(folder, sizeof folder) != nullptr) {
      path = folder;
      if (path.back() != '/') path += '/';  // the root folder has its own
      path += name;
    }
  }
  const int lines = grab.GrabCount();
  ShortString saved = "Saved ";
  saved += IntToStr(lines);
  saved += lines == 1 ? " line to " : " lines to ";
  MessageBox(saved + FittedPath(path, kMessageBoxRoom - saved.size()));
}

void PasteClipboard(Connection& connection) {
  std::string text = ReadClipboardText();
  if (text.empty() || !connection.Open()) return;
  // The terminating zero goes along, as the clipboard hands it over.
  text.push_back('\0');
  // All of it, waiting for room: a long paste must not be cut short.
  connection.SendUnlessEsc(text);
}

}  // namespace corvane

/*
 * Turns each terminal-mode key into bytes for the board or into a local command. HandleTerminalKey
 * reads one key: a nonzero byte goes straight to the connection, while a 0 announces an extended
 * key whose scan code is read next. Doorway mode forwards that scan code raw. Otherwise RunCommand
 * offers it in turn to the board keys, the terminal settings and the text commands; each returns
 * false for keys it does not own, and anything left goes to the screen commands, where an unknown
 * key does nothing.
 */
#include "app/key_commands.h"

#include <cstdint>

#include "app/app_objects.h"
#include "app/session_capture.h"
#include "app/session_end.h"
#include "app/terminal_commands.h"
#include "config/config_editor.h"
#include "config/help_screen.h"
#include "config/logo.h"
#include "config/macros.h"
#include "config/preferences_file.h"
#include "config/prompt_boxes.h"
#include "net/byte_channel.h"
#include "net/connection.h"
#include "phonebook/dialer.h"
#include "phonebook/phonebook_screen.h"
#include "platform/program_exit.h"
#include "platform/terminal_front_end.h"
#include "screen/backscroll.h"
#include "screen/emulator.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_bar.h"
#include "screen/terminal.h"
#include "screen/write_at.h"
#include "transfer/run_transfer.h"
#include "transfer/upload_prompt.h"
#include "util/key_codes.h"
#include "util/session.h"
#include "util/settings.h"
#include "util/strings.h"

namespace corvane {

// Function-key sequences, F1 first.
const ShortString vt100FunctionKeyTable[10] = {
    "\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1bOT",
    "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~",
};
// The linux console differs from the vt100 table only in F1-F5; F6-F10 send the same sequences in
// both.
const ShortString linuxFunctionKeyTable[10] = {
    "\x1b[[A",  "\x1b[[B",  "\x1b[[C",  "\x1b[[D",  "\x1b[[E",
    "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~",
};

namespace {

// The status-bar column where the emulation label starts, on row 1.
constexpr int kEmulationColumn = 24;

constexpr const char* kQuitQuestion = "Would you Like to Quit Corvane  ";
constexpr const char* kDisconnectQuestion = "Would you Like to Disconnect  ";

void SendCursorKey(Connection& connection, const Emulator& emulator, char letter) {
  // Application cursor-key mode sends ESC O and the letter, normal mode ESC [ and the letter; Up
  // in application mode gives ESC O A.
  ShortString sequence = emulator.State().CursorKeyMode ? "\x1bO" : "\x1b[";
  sequence += letter;
  ChannelSendString(connection, sequence);
}

// n counts from 1 (F1 is 1), so each table is indexed with n - 1. With vt100 function keys off,
// the user's macro for that key is sent after its tokens are expanded.
void SendFunctionKey(Connection& connection, int n) {
  if (settings.vt100FunctionKeys) {
    const bool linux = SameText(session.terminalType, "linux");
    ChannelSendString(connection,
                      linux ? linuxFunctionKeyTable[n - 1] : vt100FunctionKeyTable[n - 1]);
  } else {
    ChannelSendString(connection, ExpandTokens(settings.fkeyMacros[n - 1]));
  }
}

// The terminal area is 80 by 24 with the status bar and 80 by 25 without;
// a transport that carries a window size (SSH) is told when it changes.
void TellTerminalSize(Connection& connection) {
  // TerminalTop is 2 with the status bar, giving 26 - 2 = 24 rows, and 1 without it, giving 25;
  // with no socket there is no transport to tell.
  if (session.socket != 0) connection.transport().Resize(80, 26 - screen.TerminalTop);
}

void ToggleEmulation() {
  session.emulationOn = !session.emulationOn;
  // The label is drawn only while the status bar is shown; otherwise just the flag changes.
  if (screen.TerminalTop != 2) return;
  if (session.emulationOn) {
    WriteAt(kEmulationColumn, 1, "ANSi/VT100 Emulation", settings.statusColor,
            settings.statusBarBackground);
  } else {
    // Twenty spaces cover the twenty characters of the label.
    WriteAt(kEmulationColumn, 1, ShortString(std::string(20, ' ')), 0,
            settings.statusBarBackground);
  }
}

void ToggleLocalEcho(Connection& connection) {
  connection.transport().ToggleLocalEcho();
  ToggleNotice("local echo is", connection.LocalEchoOn());
}

// The user's iCE colours, kept in corv.ini for the next run; a failed save is
// shown and the choice still holds for this one.
void ToggleIceColours(Preferences& preferences, Emulator& emulator) {
  emulator.ChooseIceColours(!emulator.State().IceColours);
  preferences.iceColours = emulator.State().IceChosen;
  SavePreferences(preferences);
  ToggleNotice("iCE colours are", emulator.State().IceColours);
}

void AskToQuit() {
  if (YesNoBox(PromptText(kQuitQuestion), true)) ExitWithLogo();
}

void AskToDisconnect(Terminal& terminal, Connection& connection, SessionCapture& capture,
                     Clock& clock) {
  // With no session there is nothing to disconnect, so no question is asked.
  if (session.socket == 0) return;
  if (!YesNoBox(PromptText(kDisconnectQuestion), true)) return;
  ChannelClose(connection);
  EndSession(terminal, connection, capture, clock);
  // The -q switch ends the program once the session is over.
  if (session.quitAfterDisconnect) ExitProgram(0);
}

// The keys that go to the board as the sequence a terminal sends for them;
// false for every other key.
bool SendBoardKey(Connection& connection, const Emulator& emulator, uint8_t scanCode) {
  switch (scanCode) {
    case kDel:
      // Del goes to the board as the single byte 127.
      ChannelPutByte(connection, 127);
      return true;
    case kUp:
      SendCursorKey(connection, emulator, 'A');
      return true;
    case kDown:
      SendCursorKey(connection, emulator, 'B');
      return true;
    case kRight:
      SendCursorKey(connection, emulator, 'C');
      return true;
    case kLeft:
      SendCursorKey(connection, emulator, 'D');
      return true;
    case kHome:
      ChannelSendString(connection, "\x1b[H");
      return true;
    case kEnd:
      ChannelSendString(connection, "\x1b[4~");
      return true;
    case kPgDn:
      ChannelSendString(connection, "\x1b[6~");
      return true;
    case kCtrlEnd:
      // Ctrl-End sends a break on the connection.
      ChannelSendBreak(connection);
      return true;
    default:
      // F1 to F10 are taken as a run of consecutive scan codes from kF1, so F3 becomes n = 3.
      if (scanCode < kF1 || scanCode > kF10) return false;
      SendFunctionKey(connection, scanCode - kF1 + 1);
      return true;
  }
}

// The commands that change what this terminal shows or how it behaves;
// false for every other key.
bool RunTerminalSetting(AppObjects& app, uint8_t scanCode) {
  switch (scanCode) {
    case kAltR:
      ResetTerminal(app.terminal.emulator);
      return true;
    case kAltT:
      // TerminalTop is 1 while the bar is hidden, so this shows a hidden bar and hides a shown
      // one; the row count changes, hence the size report.
      app.terminal.statusBar.ShowStatusBar(screen.TerminalTop == 1);
      TellTerminalSize(app.connection);
      return true;
    case kAltA:
      ToggleEmulation();
      return true;
    case kAltE:
      ToggleLocalEcho(app.connection);
      return true;
    case kAltI:
      ToggleIceColours(app.preferences, app.terminal.emulator);
      return true;
    case kAltW:
      app.capture.Toggle();
      return true;
    default:
      return false;
  }
}

// The commands that work on the screen's text: grabbing, pasting, saving,
// the backscroll.
bool RunTextCommand(Terminal& terminal, Connection& connection, uint8_t scanCode) {
  switch (scanCode) {
    case kAltP:
      terminal.grab.PasteGrab();
      return true;
    case kAltS:
      SaveGrabPrompt(terminal.grab);
      return true;
    case kAltG:
      terminal.grab.GrabText();
      return true;
    case kAltB:
      terminal.viewer.ShowBackscroll();
      return true;
    case kIns:
      // Ins without Shift is still consumed and does nothing.
      if (ShiftHeld()) PasteClipboard(connection);
      return true;
    default:
      return false;
  }
}

// The screens and prompts of their own: dialling, configuration, help,
// uploads, the shell, quitting.
void RunScreenCommand(AppObjects& app, uint8_t scanCode) {
  switch (scanCode) {
    case kAltQ:
      app.dialer.CallHost("");
      ShowCursor();
      break;
    case kPgUp:
      // Shift-PgUp goes to the board as ESC [5~; plain PgUp opens the upload prompt.
      if (ShiftHeld()) {
        ChannelSendString(app.connection, "\x1b[5~");
      } else {
        UploadPrompt(app.terminal.emulator, app.transfers, false);
      }
      break;
    case kAltX:
      AskToQuit();
      break;
    case kAltC:
      ConfigEditor(app.terminal.statusBar);
      // The editor may change break checking and the status bar, so both are applied again here.
      app.frontEnd.SetBreakChecking(settings.breakChecking);
      TellTerminalSize(app.connection);
      break;
    case kAltD:
      PhonebookScreen(app.phonebook, app.dialer, app.terminal.statusBar);
      break;
    case kAltH:
      AskToDisconnect(app.terminal, app.connection, app.capture, app.clock);
      break;
    case kAltJ:
      ShellCommandPrompt(app.frontEnd, app.clock);
      break;
    case kAltL:
      QuickLogin(app.connection, app.clock);
      break;
    case kAltZ:
      HelpScreen();
      break;
    case kAltM:
      MacroEditor();
      break;
    default:
      break;
  }
}

void RunCommand(AppObjects& app, uint8_t scanCode) {
  // The first group that claims the key wins; only a key no group claims reaches the screen
  // commands.
  if (SendBoardKey(app.connection, app.terminal.emulator, scanCode) ||
      RunTerminalSetting(app, scanCode) || RunTextCommand(app.terminal, app.connection, scanCode))
    return;
  RunScreenCommand(app, scanCode);
}

}  // namespace

void HandleTerminalKey(AppObjects& app) {
  // ReadKey gives 0 for an extended key; its scan code is the next read.
  uint8_t key = ReadKey();
  if (key != 0) {
    app.connection.SendKey(key);
    return;
  }
  uint8_t scanCode = ReadKey();
  // Alt-= is checked before doorway mode, so it can always switch doorway mode back off.
  if (scanCode == kAltEquals) {
    session.doorwayMode = !session.doorwayMode;
    ToggleNotice("doorway mode is", session.doorwayMode);
    return;
  }
  if (session.doorwayMode) {
    // Every other extended key goes to the board as it is: 0, scan code.
    ChannelPutByte(app.connection, 0);
    ChannelPutByte(app.connection, scanCode);
    return;
  }
  RunCommand(app, scanCode);
}

}  // namespace corvane

#include "app/key_commands.h"

#include <cstdint>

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
#include "net/telnet.h"
#include "phonebook/dialer.h"
#include "phonebook/phonebook_screen.h"
#include "platform/program_exit.h"
#include "platform/terminal_front_end.h"
#include "screen/backscroll.h"
#include "screen/emulator.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_bar.h"
#include "screen/write_at.h"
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
const ShortString linuxFunctionKeyTable[10] = {
    "\x1b[[A",  "\x1b[[B",  "\x1b[[C",  "\x1b[[D",  "\x1b[[E",
    "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~",
};

namespace {

constexpr int kEmulationColumn = 24;

constexpr const char* kQuitQuestion = "Would you Like to Quit Corvane  ";
constexpr const char* kDisconnectQuestion = "Would you Like to Disconnect  ";

void SendCursorKey(const Emulator& emulator, char letter) {
  ShortString sequence = emulator.State().CursorKeyMode ? "\x1bO" : "\x1b[";
  sequence += letter;
  ChannelSendString(sequence);
}

void SendFunctionKey(int n) {
  if (settings.vt100FunctionKeys) {
    const bool linux = SameText(session.terminalType, "linux");
    ChannelSendString(linux ? linuxFunctionKeyTable[n - 1] : vt100FunctionKeyTable[n - 1]);
  } else {
    ChannelSendString(ExpandTokens(settings.fkeyMacros[n - 1]));
  }
}

// The terminal area is 80 by 24 with the status bar and 80 by 25 without;
// a transport that carries a window size (SSH) is told when it changes.
void TellTerminalSize() {
  if (session.socket != 0) Connection().Resize(80, 26 - screen.TerminalTop);
}

void ToggleEmulation() {
  session.emulationOn = !session.emulationOn;
  if (screen.TerminalTop != 2) return;
  if (session.emulationOn) {
    WriteAt(kEmulationColumn, 1, "ANSi/VT100 Emulation", settings.statusColor,
            settings.statusBarBackground);
  } else {
    WriteAt(kEmulationColumn, 1, ShortString(std::string(20, ' ')), 0,
            settings.statusBarBackground);
  }
}

void ToggleLocalEcho() {
  telnetState.remoteOptions ^= kOptionEcho;
  // The bit says the remote side echoes; local echo is its opposite.
  ToggleNotice("local echo is", (telnetState.remoteOptions & kOptionEcho) == 0);
}

// The user's iCE colours, kept in corv.ini for the next run; a failed save is
// shown and the choice still holds for this one.
void ToggleIceColours(Emulator& emulator) {
  emulator.ChooseIceColours(!emulator.State().IceColours);
  preferences.iceColours = emulator.State().IceChosen;
  SavePreferences();
  ToggleNotice("iCE colours are", emulator.State().IceColours);
}

void AskToQuit() {
  if (YesNoBox(PromptText(kQuitQuestion), true)) ExitWithLogo();
}

void AskToDisconnect(Terminal& terminal) {
  if (session.socket == 0) return;
  if (!YesNoBox(PromptText(kDisconnectQuestion), true)) return;
  ChannelClose();
  EndSession(terminal);
  if (session.quitAfterDisconnect) ExitProgram(0);
}

void RunCommand(Terminal& terminal, uint8_t scanCode) {
  switch (scanCode) {
    case kAltQ:
      CallHost("");
      ShowCursor();
      break;
    case kDel:
      ChannelPutByte(127);
      break;
    case kUp:
      SendCursorKey(terminal.emulator, 'A');
      break;
    case kDown:
      SendCursorKey(terminal.emulator, 'B');
      break;
    case kRight:
      SendCursorKey(terminal.emulator, 'C');
      break;
    case kLeft:
      SendCursorKey(terminal.emulator, 'D');
      break;
    case kHome:
      ChannelSendString("\x1b[H");
      break;
    case kEnd:
      ChannelSendString("\x1b[4~");
      break;
    case kPgUp:
      if (ShiftHeld()) {
        ChannelSendString("\x1b[5~");
      } else {
        UploadPrompt(terminal.emulator, false);
      }
      break;
    case kPgDn:
      ChannelSendString("\x1b[6~");
      break;
    case kAltX:
      AskToQuit();
      break;
    case kAltC:
      ConfigEditor(terminal.statusBar);
      SetBreakChecking(settings.breakChecking);
      TellTerminalSize();
      break;
    case kAltR:
      ResetTerminal(terminal.emulator);
      break;
    case kAltT:
      terminal.statusBar.ShowStatusBar(screen.TerminalTop == 1);
      TellTerminalSize();
      break;
    case kAltA:
      ToggleEmulation();
      break;
    case kAltD:
      PhonebookScreen(terminal.statusBar);
      break;
    case kAltH:
      AskToDisconnect(terminal);
      break;
    case kAltJ:
      ShellCommandPrompt();
      break;
    case kAltP:
      terminal.grab.PasteGrab();
      break;
    case kAltS:
      SaveGrabPrompt(terminal.grab);
      break;
    case kAltG:
      terminal.grab.GrabText();
      break;
    case kAltL:
      QuickLogin();
      break;
    case kCtrlEnd:
      ChannelSendBreak();
      break;
    case kAltZ:
      HelpScreen();
      break;
    case kAltE:
      ToggleLocalEcho();
      break;
    case kAltI:
      ToggleIceColours(terminal.emulator);
      break;
    case kAltB:
      terminal.viewer.ShowBackscroll();
      break;
    case kAltW:
      ToggleCapture(terminal.statusBar);
      break;
    case kAltM:
      MacroEditor();
      break;
    case kIns:
      if (ShiftHeld()) PasteClipboard();
      break;
    default:
      if (scanCode >= kF1 && scanCode <= kF10) SendFunctionKey(scanCode - kF1 + 1);
      break;
  }
}

}  // namespace

void HandleTerminalKey(Terminal& terminal) {
  uint8_t key = ReadKey();
  if (key != 0) {
    TelnetSendKey(key);
    return;
  }
  uint8_t scanCode = ReadKey();
  if (scanCode == kAltEquals) {
    session.doorwayMode = !session.doorwayMode;
    ToggleNotice("doorway mode is", session.doorwayMode);
    return;
  }
  if (session.doorwayMode) {
    // Every other extended key goes to the board as it is: 0, scan code.
    ChannelPutByte(0);
    ChannelPutByte(scanCode);
    return;
  }
  RunCommand(terminal, scanCode);
}

}  // namespace corvane

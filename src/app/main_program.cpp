#include "app/main_program.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "app/history_export_prompt.h"
#include "app/key_commands.h"
#include "app/main_loop.h"
#include "app/program.h"
#include "app/session_capture.h"
#include "app/session_end.h"
#include "config/preferences_file.h"
#include "config/prompt_boxes.h"
#include "config/settings_file.h"
#include "config/tips.h"
#include "net/byte_channel.h"
#include "net/connection.h"
#include "net/sockets.h"
#include "net/telnet.h"
#include "phonebook/dialer.h"
#include "phonebook/phonebook_file.h"
#include "phonebook/phonebook_screen.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/program_exit.h"
#include "platform/terminal_front_end.h"
#include "screen/backscroll.h"
#include "screen/emulator.h"
#include "screen/keyboard.h"
#include "screen/pipe_text.h"
#include "screen/screen.h"
#include "screen/status_bar.h"
#include "transfer/download_folder.h"
#include "transfer/zmodem_link.h"
#include "util/cp437.h"
#include "util/session.h"
#include "util/settings.h"
#include "util/strings.h"

namespace corvane {

namespace {

bool IsSwitch(const std::string& argument, char letter) {
  if (argument.size() != 2 || (argument[0] != '-' && argument[0] != '/')) return false;
  return argument[1] == letter || argument[1] == letter - 'a' + 'A';
}

bool IsHelpSwitch(const std::string& argument) {
  return IsSwitch(argument, 'h') || argument == "-?" || argument == "/?";
}

void PrintUsage() {
  std::string path = ExecutablePath();
  std::string name = path.substr(path.find_last_of('/') + 1);
  std::printf(
      "Corvane!\n"
      "usage: %s\n"
      "  -h     - this help screen\n"
      "  <host> - connect to host automatically\n"
      "  -q     - quit corvane after disconnecting from host\n",
      name.c_str());
  std::fflush(stdout);
}

// --help: the usage lines, then what the short text leaves out: every host
// form the program dials and the files it reads and writes.
void PrintLongHelp() {
  PrintUsage();
  std::string files = ConfigDirectory().str();
  std::string ssh = UserSshDirectory();
  std::printf(
      "\n"
      "host forms:\n"
      "  HOST [PORT]             telnet, port 23 unless PORT is given\n"
      "  HOST:PORT               the same, written as one word\n"
      "  telnet://HOST[:PORT]/   the same, as a telnet address\n"
      "  [IPv6]:PORT             an IPv6 address, e.g. [::1]:2323\n"
      "  ssh://USER@HOST[:PORT]  SSH as USER (else the login name of the entry,\n"
      "                          else yours), port 22 unless PORT is given\n"
      "\n"
      "files:\n"
      "  settings (Alt-C):    %scorv.cfg\n"
      "  phonebook (Alt-D):   %scorv.fon\n"
      "  iCE colours (Alt-I): %scorv.ini\n"
      "  SSH host keys:       %s/known_hosts\n",
      files.c_str(), files.c_str(), files.c_str(), ssh.empty() ? "~/.ssh" : ssh.c_str());
  // The folder the settings name, as the program would load them; before
  // the first start has written corv.cfg, the one that start offers.
  ShortString configured;
  const bool written = ReadDownloadPath(ConfigDirectory() + "corv.cfg", configured);
  if (!written) configured = DefaultDownloadPath();
  std::printf("  downloads (Alt-C):   %s%s\n", DownloadFolder(configured.view()).c_str(),
              written ? "" : " (until the first start sets it)");
  std::fflush(stdout);
}

void InitialiseModules() {
  ResetScreen();
  session.socket = 0;
  ResetTelnetState();
  settings.defaultEmulation = "vt100";
  session.terminalType = "vt100";
  nominalLineSpeed = kNominalLineSpeed;
}

// The start-up load: the settings file (which may first run the editor on
// defaults), then the phonebook, then the values both dialling forms start
// from. Any file that cannot be read ends the program with the I/O report.
void LoadConfiguration(Terminal& terminal) {
  ResetPhonebookCursor();
  LoadSettings(terminal.statusBar);
  LoadPreferences();
  terminal.emulator.ChooseIceColours(preferences.iceColours);
  LoadPhonebook();
  dialCancelled = false;
  nominalLineSpeed = kNominalLineSpeed;
}

void WriteSeparator() {
  std::string line = "|03-";
  line.append(78, static_cast<char>(kBoxHorizontal));
  line += "-|07";
  WritePipeLine(line);
}

void ShowBanner() {
  WriteSeparator();
  WriteLine(CenterText("Corvane v1.0 (beta 8)/w32 - a telnet client for calling BBSes"));
  ShowTip();
  WriteSeparator();
}

}  // namespace

int Program::Run(int argc, char** argv) {
  InitialiseModules();
  // An SSH session must be gone before the exit handlers shut its crypto
  // library down, whichever way the program ends; a running capture keeps
  // the board text it has gathered.
  SetExitCleanup([] {
    EndCaptureQuietly();
    CloseConnection();
  });
  terminal_.backscroll.InstallBackscroll();
  // The usage text goes to standard output before the terminal is taken over,
  // so it stays readable in the user's shell.
  if (argc > 1 && IsHelpSwitch(argv[1])) {
    PrintUsage();
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "--help") {
    PrintLongHelp();
    return 0;
  }
  if (!StartTerminalFrontEnd()) {
    std::fprintf(stderr, "corvane: cannot use this terminal\n");
    return 1;
  }

  screen.CurrentAttr = 7;
  ClearWindow();
  session.quitAfterDisconnect = false;
  session.emulationOn = true;
  screen.TerminalTop = 2;
  EmulatorHooks hooks;
  hooks.reply = [](std::string_view reply) { ChannelSendString(reply); };
  terminal_.emulator.SetHooks(hooks);
  PasteSender paste;
  paste.sendText = [](std::string_view text) { ChannelSendString(text); };
  paste.putByte = [](uint8_t byte) { ChannelPutByte(byte); };
  terminal_.grab.SetPasteSender(std::move(paste));
  terminal_.viewer.SetHistoryExporter([this] { ExportHistoryPrompt(terminal_.backscroll); });
  LoadConfiguration(terminal_);
  SetBreakChecking(settings.breakChecking);
  hooks.notice = ToggleNotice;
  terminal_.emulator.SetHooks(hooks);
  if (screen.TerminalTop == 2) terminal_.statusBar.ShowStatusBar(true);
  SetWindow(1, screen.TerminalTop, 80, 25);

  if (!StartSockets()) {
    ClearWindow();
    WritePipeLine("|03Error initialising sockets!  Make sure TCP/IP is installed..");
    PresentScreen();
    ExitProgram(1);
  }

  terminal_.emulator.ResetEmulator();
  terminal_.backscroll.ClearLastScrolledLine();
  screen.CurrentAttr = 7;
  terminal_.statusBar.StartClock();
  session.connectedHost.clear();
  SetWindowTitle();

  if (argc <= 1) {
    PhonebookScreen(terminal_.statusBar);
  } else {
    ShortString hostText;
    for (int i = 1; i < argc; ++i) {
      std::string argument = argv[i];
      if (IsSwitch(argument, 'q')) {
        session.quitAfterDisconnect = true;
      } else if (!argument.empty() && argument[0] != '-' && argument[0] != '/') {
        hostText += " ";
        hostText += argument;
      }
    }
    CallHost(hostText);
    ShowCursor();
  }

  ShowBanner();
  RunMainLoop(terminal_);
}

int MainProgram(int argc, char** argv) {
  Program program;
  return program.Run(argc, argv);
}

}  // namespace corvane

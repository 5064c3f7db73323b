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

// The name and the version the build was made as, for --version.
#ifndef CORVANE_VERSION
#define CORVANE_VERSION "unknown"
#endif

void PrintVersion() {
  std::printf("corvane %s\n", CORVANE_VERSION);
  std::fflush(stdout);
}

// --help: the usage lines, then what the short text leaves out: the long
// options, every host form the program dials and the files it reads and
// writes, in the folders this start would use.
void PrintLongHelp() {
  PrintUsage();
  const ConfigLocation location = FindConfigLocation();
  const char* files = location.folder.c_str();
  std::string ssh = UserSshDirectory();
  std::printf(
      "  --help    - this text\n"
      "  --version - print the name and version\n"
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
      files, files, files, ssh.empty() ? "~/.ssh" : ssh.c_str());
  // The folder the settings name, as the program would load them; before
  // the first start has written corv.cfg, the one that start offers.
  ShortString configured;
  const bool written = ReadDownloadPath(ShortString(location.folder) + "corv.cfg", configured);
  if (!written) configured = DefaultDownloadPath();
  std::printf("  downloads (Alt-C):   %s%s\n", DownloadFolder(configured.view()).c_str(),
              written ? "" : " (until the first start sets it)");
  // Why the settings are where they are, so a user who finds two copies
  // knows which one counts.
  if (location.besideProgram) {
    std::printf(
        "settings and phonebook are kept beside the program (corv.cfg or corv.fon is\n"
        "there, or no $HOME is set)\n");
    if (!location.unusedFolder.empty())
      std::printf("(those in %s are not used while these exist)\n", location.unusedFolder.c_str());
  } else {
    std::printf(
        "settings and phonebook are kept in $XDG_CONFIG_HOME/corvane/ (else\n"
        "~/.config/corvane/), unless corv.cfg or corv.fon is beside the program\n");
  }
  std::fflush(stdout);
}

void InitialiseModules() {
  ResetScreen();
  session.socket = 0;
  settings.defaultEmulation = "vt100";
  session.terminalType = "vt100";
}

// The start-up load: the settings file (which may first run the editor on
// defaults), then the phonebook, then the values both dialling forms start
// from. Any file that cannot be read ends the program with the I/O report.
void LoadConfiguration(AppObjects& app) {
  LoadSettings(app.terminal.statusBar);
  app.preferences = LoadPreferences();
  app.terminal.emulator.ChooseIceColours(app.preferences.iceColours);
  LoadPhonebook(app.phonebook);
}

void WriteSeparator() {
  std::string line = "|03-";
  line.append(78, static_cast<char>(kBoxHorizontal));
  line += "-|07";
  WritePipeLine(line);
}

void ShowBanner(Clock& clock) {
  WriteSeparator();
  WriteLine(CenterText("Corvane v1.0 (beta 8)/w32 - a telnet client for calling BBSes"));
  ShowTip(clock);
  WriteSeparator();
}

// The terminal once it is up: the hooks between screen and connection, the
// configuration, the status bar and the window.
void StartTerminalMode(AppObjects& app) {
  screen.CurrentAttr = 7;
  ClearWindow();
  session.quitAfterDisconnect = false;
  session.emulationOn = true;
  screen.TerminalTop = 2;
  Terminal& terminal = app.terminal;
  Connection& connection = app.connection;
  EmulatorHooks hooks;
  hooks.reply = [&connection](std::string_view reply) { ChannelSendString(connection, reply); };
  terminal.emulator.SetHooks(hooks);
  PasteSender paste;
  paste.sendText = [&connection](std::string_view text) { ChannelSendString(connection, text); };
  paste.putByte = [&connection](uint8_t byte) { ChannelPutByte(connection, byte); };
  terminal.grab.SetPasteSender(std::move(paste));
  terminal.viewer.SetHistoryExporter([&terminal] { ExportHistoryPrompt(terminal.backscroll); });
  LoadConfiguration(app);
  app.frontEnd.SetBreakChecking(settings.breakChecking);
  // Doorway-mode notices only once the settings have set up the screen.
  hooks.notice = ToggleNotice;
  terminal.emulator.SetHooks(hooks);
  if (screen.TerminalTop == 2) terminal.statusBar.ShowStatusBar(true);
  SetWindow(1, screen.TerminalTop, 80, 25);
}

// The sockets, and the emulator, clock and title as a session starts them.
// Without sockets there is nothing to do: the program says so and ends.
void StartNetwork(Terminal& terminal) {
  if (!StartSockets()) {
    ClearWindow();
    WritePipeLine("|03Error initialising sockets!  Make sure TCP/IP is installed..");
    PresentScreen();
    ExitProgram(1);
  }
  terminal.emulator.ResetEmulator();
  terminal.backscroll.ClearLastScrolledLine();
  screen.CurrentAttr = 7;
  terminal.statusBar.StartClock();
  session.connectedHost.clear();
  SetWindowTitle();
}

}  // namespace

int Program::Run(int argc, char** argv) {
  InitialiseModules();
  connection_.AttachTerminal(&connectionTerminal_);
  // An SSH session must be gone before the exit handlers shut its crypto
  // library down, whichever way the program ends; a running capture keeps
  // the board text it has gathered.
  SetExitCleanup([this] {
    capture_.EndQuietly();
    connection_.Close();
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
  if (argc > 1 && std::string(argv[1]) == "--version") {
    PrintVersion();
    return 0;
  }
  if (!frontEnd_.Start()) {
    std::fprintf(stderr, "corvane: cannot use this terminal\n");
    return 1;
  }

  StartTerminalMode(app_);
  StartNetwork(terminal_);

  if (argc <= 1) {
    PhonebookScreen(phonebook_, dialer_, terminal_.statusBar);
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
    dialer_.CallHost(hostText);
    ShowCursor();
  }

  ShowBanner(clock_);
  RunMainLoop(app_);
}

int MainProgram(int argc, char** argv) {
  Program program;
  return program.Run(argc, argv);
}

}  // namespace corvane

// A hand-edited corv.cfg may hold anything. Whatever it holds, the settings
// read from it must stay within their fields, name an emulation the program
// knows and choose a status-bar layout that exists; and writing them out and
// reading that back must give the same settings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/settings_file.h"
#include "fuzz_support.h"
#include "screen/screen.h"
#include "util/settings.h"
#include "util/strings.h"

namespace {

using corvane::settings;
using corvane::fuzz::Check;

void CheckInvariants() {
  const corvane::ShortString& path = settings.downloadPath;
  // 60 characters from the line, and the separator added when loading.
  Check(path.size() <= 61);
  Check(path.empty() || path[path.size() - 1] == '/');
  for (const corvane::ShortString& macro : settings.fkeyMacros) Check(macro.size() <= 80);
  const corvane::ShortString& emulation = settings.defaultEmulation;
  Check(corvane::SameText(emulation, "vt100") || corvane::SameText(emulation, "ansi") ||
        corvane::SameText(emulation, "linux"));
  Check(corvane::screen.TerminalTop == 1 || corvane::screen.TerminalTop == 2);
}

bool SameSettings(const corvane::Settings& a, const corvane::Settings& b) {
  return a.downloadPath == b.downloadPath && a.statusBarBackground == b.statusBarBackground &&
         a.helpHintColor == b.helpHintColor && a.clockColor == b.clockColor &&
         a.statusColor == b.statusColor && a.vt100NormalColor == b.vt100NormalColor &&
         a.vt100IntenseColor == b.vt100IntenseColor && a.fkeyMacros == b.fkeyMacros &&
         a.breakChecking == b.breakChecking && a.binaryMode == b.binaryMode &&
         a.hidePasswords == b.hidePasswords && a.vt100FunctionKeys == b.vt100FunctionKeys &&
         a.defaultEmulation == b.defaultEmulation;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  ResetSettings();
  screen.TerminalTop = 2;
  ReadSettingsText(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckInvariants();

  const Settings first = settings;
  const int firstTop = screen.TerminalTop;
  const std::string written = SettingsFileText();
  ResetSettings();
  screen.TerminalTop = firstTop == 1 ? 2 : 1;
  ReadSettingsText(written);
  CheckInvariants();
  Check(SameSettings(first, settings));
  Check(screen.TerminalTop == firstTop);
  return 0;
}

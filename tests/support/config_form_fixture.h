// A fixture for the screens that edit the settings and save them to
// corv.cfg: the settings file in a fresh temporary folder, settings and
// screen reset, the terminal window below the status bar, a fake clock and a
// recording console. A test adds its own key source.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "config/settings_file.h"
#include "screen/screen.h"
#include "support/fake_clock.h"
#include "support/file_bytes.h"
#include "support/recording_console.h"
#include "util/settings.h"

namespace corvane {

class ConfigFormTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-form-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    file = dir / "corv.cfg";
    SetSettingsFilePath(ShortString(file.string()));
    ResetSettings();
    ResetScreen();
    SetWindow(1, 2, 80, 25);
    InstallConsole(&console);
  }
  void TearDown() override {
    InstallConsole(nullptr);
    SetSettingsFilePath("");
    std::filesystem::remove_all(dir);
    ResetSettings();
    ResetScreen();
  }

  std::string SavedFile() const { return FileBytes(file); }

  std::filesystem::path dir;
  std::filesystem::path file;
  FakeClock clock;
  RecordingConsole console;
};

}  // namespace corvane

// A fixture for the phonebook screen and the dialer: the phonebook file in a
// fresh temporary folder loaded into a phonebook of the test's own, a dialer,
// screen, session and settings reset, a paced fake clock, scripted keys and a
// recording console. A connection a test leaves open is closed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "net/connection.h"
#include "net/sockets.h"
#include "phonebook/dialer.h"
#include "phonebook/phonebook_file.h"
#include "phonebook/phonebook_screen.h"
#include "screen/screen.h"
#include "support/fake_clock.h"
#include "support/recording_console.h"
#include "support/scripted_keys.h"
#include "util/session.h"
#include "util/settings.h"

namespace corvane {

class PhonebookTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetScreen();
    ResetSession();
    ResetSettings();
    InstallConsole(&console);
    char pattern[] = "/tmp/corvane-phonebook.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    path = directory + "/corv.fon";
    SetPhonebookFilePath(ShortString(path));
    LoadPhonebook(book);
  }
  void TearDown() override {
    connection.Close();
    ResetSession();
    InstallConsole(nullptr);
    SetPhonebookFilePath("");
    std::remove(path.c_str());
    rmdir(directory.c_str());
    ResetScreen();
  }

  PacedClock clock;
  Phonebook book;
  Connection connection;
  Dialer dialer{clock, connection};
  ScriptedKeys keys;
  RecordingConsole console;
  std::string directory, path;
};

}  // namespace corvane

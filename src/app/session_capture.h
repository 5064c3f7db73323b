// Session capture: the board's bytes, exactly as the display gets them
// (after the telnet layer, without any ZMODEM transfer), appended to a file
// in the download folder. Writes are gathered in memory and go out in large
// pieces, so a capture costs the display next to nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "util/short_string.h"

namespace corvane {

class StatusBar;

class SessionCapture {
 public:
  // The clock names the file and times the writes; the status bar shows
  // the capture's marker while one runs.
  SessionCapture(Clock& clock, StatusBar& statusBar) : clock_(clock), statusBar_(statusBar) {}
  SessionCapture(const SessionCapture&) = delete;
  SessionCapture& operator=(const SessionCapture&) = delete;

  // Alt-W in terminal mode: starts a capture to CaptureFileName(), or ends
  // the one running. Needs a connection.
  void Toggle();

  // The received-data path hands every block of board text here before it
  // is drawn; nothing happens unless a capture runs. A failed write ends the
  // capture with a message.
  void Received(std::string_view boardText);

  // Writes what is gathered and closes the file; a failed write is told.
  // The session's end calls it.
  void End();

  // The same on the way out of the program, with the terminal already given
  // back: nothing is shown.
  void EndQuietly();

  bool Running() const { return descriptor_ >= 0; }

 private:
  void Start();
  int Flush();
  // Closes the file whatever happened; the bar's marker goes down with it
  // unless the terminal is already given back (the way out of the program).
  int Close(bool showOnBar);

  Clock& clock_;
  StatusBar& statusBar_;
  int descriptor_ = -1;
  ShortString name_;  // without the folder, for the messages
  std::string pending_;
  uint64_t lastFlushMillis_ = 0;
};

// "host-YYYY-MM-DD-HHMM.ans": the host with every byte a file name should
// not hold made "_", "session" for an empty one.
ShortString CaptureFileName(const ShortString& host, const LocalTime& time);

}  // namespace corvane

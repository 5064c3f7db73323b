// Session capture: the board's bytes, exactly as the display gets them
// (after the telnet layer, without any ZMODEM transfer), appended to a file
// in the download folder. Writes are gathered in memory and go out in large
// pieces, so a capture costs the display next to nothing.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "util/short_string.h"

namespace corvane {

class StatusBar;

// Alt-W in terminal mode: starts a capture to CaptureFileName(), or ends the
// one running. Needs a connection.
void ToggleCapture(StatusBar& statusBar);

// The received-data path hands every block of board text here before it is
// drawn; nothing happens unless a capture runs. A failed write ends the
// capture with a message.
void CaptureReceived(StatusBar& statusBar, std::string_view boardText);

// Writes what is gathered and closes the file; a failed write is told. The
// session's end calls it.
void EndCapture(StatusBar& statusBar);

// The same on the way out of the program, with the terminal already given
// back: nothing is shown.
void EndCaptureQuietly();

bool CaptureRunning();

// "host-YYYY-MM-DD-HHMM.ans": the host with every byte a file name should
// not hold made "_", "session" for an empty one.
ShortString CaptureFileName(const ShortString& host, const LocalTime& time);

}  // namespace corvane

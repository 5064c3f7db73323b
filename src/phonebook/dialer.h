// Dialling: a host text turned into a connection while the user watches, in
// the phonebook's dial box (DialEntry) or in a connect window of its own
// (CallHost, with a host prompt when the text is empty).
#pragma once

#include <cstdint>

#include "util/short_string.h"

namespace corvane {

// Set when the user pressed Esc during an attempt; the phonebook clears it
// before dialling and reads it to stop redialling.
extern bool dialCancelled;

// "host", "host port", "host:port", each optionally after "telnet://" and
// with slashes at the end; port 0 when none or not a number.
void ParseHostPort(ShortString text, ShortString& host, int32_t& port);

// True (after a two-second message box) when a connection is already up.
bool AlreadyConnected();

// One attempt at Phonebook[currentEntry], reported in the phonebook's dial
// box; on success records today's date in the entry's lastOn.
bool DialEntry();

// Connects to hostText, prompting for a host when it is empty.
bool CallHost(const ShortString& hostText);

// Blanks the first three value fields of the phonebook's dial box.
void ClearDialFields();
// The phonebook's redialling around a run of DialEntry calls: the dial box
// numbers the attempts, says how to stop, and counts the seconds from the
// first attempt; stopping puts the box's frame back.
void StartRedialling();
void StopRedialling();

// The text shown for a failed attempt's result code (empty for unknown codes).
const char* ConnectResultText(uint8_t result);

}  // namespace corvane

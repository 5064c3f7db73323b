// Keyboard input in the PC key protocol: one byte per read; a key without a
// character arrives as 0, then its scan code on the next read. Every test,
// read and wait first lets the console show the current screen.
#pragma once

#include <cstdint>

namespace corvane {

// True when a key byte is waiting; does not consume it. False when no key
// source is installed.
bool KeyAvailable();

// Waits for the next key byte. Without a key source it returns Esc (27) at
// once, so that every key loop ends instead of hanging.
uint8_t ReadKey();

// One key as a whole: the character of a key that has one, or the scan code
// of a key without one, marked as such. Menus and forms read keys this way,
// so a scan code is never taken for the character with the same value (Up is
// not the letter H, F10 is not D).
struct WholeKey {
  uint8_t code = 0;
  bool extended = false;

  // The character c, exactly.
  bool Is(uint8_t c) const { return !extended && code == c; }
  // The letter, typed in either case (upper given).
  bool IsLetter(char upper) const {
    return !extended &&
           (code == static_cast<uint8_t>(upper) || code == static_cast<uint8_t>(upper - 'A' + 'a'));
  }
  // The key without a character that has this scan code.
  bool IsScan(uint8_t scanCode) const { return extended && code == scanCode; }
};

// Waits for the next key and reads all of it: the zero and the scan code of
// a key without a character are taken together.
WholeKey ReadWholeKey();

// True when the key just read carried the Shift modifier.
bool ShiftHeld();

// Returns when a key is waiting (left for the next ReadKey) or when the given
// number of seconds has passed on the monotonic clock.
void WaitForKey(int seconds);

// Presents the screen, then waits until a key is waiting, the socket is
// readable (0: no socket) or timeoutMillis have passed.
void WaitForKeyOrSocket(int socket, int timeoutMillis);

}  // namespace corvane

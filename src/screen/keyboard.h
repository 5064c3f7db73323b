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

// True when the key just read carried the Shift modifier.
bool ShiftHeld();

// Returns when a key is waiting (left for the next ReadKey) or when the given
// number of seconds has passed on the monotonic clock.
void WaitForKey(int seconds);

// Presents the screen, then waits until a key is waiting, the socket is
// readable (0: no socket) or timeoutMillis have passed.
void WaitForKeyOrSocket(int socket, int timeoutMillis);

}  // namespace corvane

/*
 * Reads and waits for key bytes from the installed key source, letting the screen be presented
 * first. ReadKey blocks in half-second polls on the source's descriptor until a byte is waiting;
 * the wait functions return without reading, so the key stays for ReadKey.
 */
#include "screen/keyboard.h"

#include <poll.h>

#include "platform/clock.h"
#include "platform/key_source.h"
#include "screen/screen.h"

namespace corvane {

bool KeyAvailable() {
  PresentScreenIfDue();
  KeySource* keys = InstalledKeySource();
  return keys != nullptr && keys->KeyWaiting();
}

uint8_t ReadKey() {
  PresentScreen();
  KeySource* keys = InstalledKeySource();
  if (keys == nullptr) return 27;
  while (!keys->KeyWaiting()) {
    int descriptor = keys->PollDescriptor();
    // Without a descriptor there is nothing to poll, so it checks again every 10 ms.
    if (descriptor < 0) {
      CurrentClock().SleepMillis(10);
      continue;
    }
    pollfd wait{descriptor, POLLIN, 0};
    int ready = poll(&wait, 1, 500);
    // A terminal that hung up stays "readable" without giving keys; do not
    // spin on it.
    if (ready > 0 && (wait.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
      CurrentClock().SleepMillis(50);
  }
  return keys->NextKeyByte();
}

WholeKey ReadWholeKey() {
  const uint8_t first = ReadKey();
  // A zero means a key without a character; the next byte is its scan code.
  if (first != 0) return WholeKey{first, false};
  return WholeKey{ReadKey(), true};
}

bool ShiftHeld() {
  KeySource* keys = InstalledKeySource();
  return keys != nullptr && keys->ShiftHeld();
}

void WaitForKey(int seconds) {
  PresentScreen();
  Clock& clock = CurrentClock();
  uint64_t start = clock.MonotonicMillis();
  // Zero or negative seconds gives a limit of 0: one check, one 15 ms sleep, then return.
  uint64_t limit = seconds > 0 ? static_cast<uint64_t>(seconds) * 1000 : 0;
  for (;;) {
    if (KeyAvailable()) return;
    clock.SleepMillis(15);
    if (clock.MonotonicMillis() - start > limit) return;
  }
}

void WaitForKeyOrSocket(int socket, int timeoutMillis) {
  PresentScreen();
  KeySource* keys = InstalledKeySource();
  if (keys != nullptr && keys->KeyWaiting()) return;
  pollfd descriptors[2];
  nfds_t count = 0;
  if (keys != nullptr && keys->PollDescriptor() >= 0)
    descriptors[count++] = pollfd{keys->PollDescriptor(), POLLIN, 0};
  if (socket > 0) descriptors[count++] = pollfd{socket, POLLIN, 0};
  // A negative timeout becomes 0 below, so poll only checks once without waiting.
  if (count == 0) {
    if (timeoutMillis > 0) CurrentClock().SleepMillis(timeoutMillis);
    return;
  }
  // An interrupted wait (a resize, for one) simply returns early.
  poll(descriptors, count, timeoutMillis < 0 ? 0 : timeoutMillis);
}

}  // namespace corvane

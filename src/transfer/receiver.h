// The ZMODEM receiver: takes a batch of files into the download directory
// (created when missing), resuming a partial file and skipping a complete
// one only when it carries the sender's date, saving under a new name
// beside any other file of the same name, and keeping the sender's
// modification time on each file from its first write on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "transfer/zmodem_link.h"
#include "util/short_string.h"

namespace corvane {

void ZmodemReceive(bool& success, TransferProc update, TransferProc draw, int32_t connection,
                   int32_t lineSpeed, const std::string& downloadDirectory);
int32_t ReceiverInit();
int32_t ProcessFileInfo();
int32_t ReceiveFile();
int32_t ReceiveBatch();
void AckFinish();

// The last path component of a name a sender announced, with "/", "\" and
// ":" all taken as separators and control characters as "_"; empty when
// nothing usable is left (an empty name, "." or ".."), so that nothing is
// ever written outside the download directory.
std::string SafeReceivedName(std::string_view announced);

}  // namespace corvane

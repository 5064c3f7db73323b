// The ZMODEM receiver: takes a batch of files into the download directory,
// resuming partial files, skipping complete ones and replacing longer ones,
// and gives each file the sender's modification time.
#pragma once

#include <cstdint>

#include "transfer/zmodem_link.h"
#include "util/short_string.h"

namespace corvane {

void ZmodemReceive(bool& success, TransferProc update, TransferProc draw, int32_t connection,
                   int32_t lineSpeed, const ShortString& downloadDirectory);
int32_t ReceiverInit();
int32_t ProcessFileInfo();
int32_t ReceiveFile();
int32_t ReceiveBatch();
void AckFinish();

// The last path component of a name a sender announced, with "/", "\" and
// ":" all taken as separators; empty when nothing usable is left (an empty
// name, "." or ".."), so that nothing is ever written outside the download
// directory.
ShortString SafeReceivedName(const ShortString& announced);

}  // namespace corvane

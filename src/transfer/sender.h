// The ZMODEM sender: offers one file with crash recovery, streams it in
// subpackets whose length adapts to errors, follows the receiver's position
// requests and ends the batch.
#pragma once

#include <cstdint>
#include <string>

#include "transfer/zmodem_link.h"
#include "util/short_string.h"

namespace corvane {

void ZmodemSend(TransferProc update, TransferProc draw, int32_t connection, int32_t lineSpeed,
                const ShortString& path);
int32_t AwaitReceiverInit();
int32_t SendFileHeader();
int32_t SendFileData();
int32_t Resync();
void SayGoodbye();
// The ZFILE data for a file: name, NUL, size, space, octal date, lower case.
int32_t BuildFileInfo(const std::string& name, int64_t size, int64_t modified, uint8_t* block);

}  // namespace corvane

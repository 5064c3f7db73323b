// The ZMODEM sender: offers each file of a batch (crash recovery only when
// the user asks for it), streams it in subpackets whose length adapts to
// errors, follows the receiver's position requests and ends the batch.
#pragma once

#include <cstdint>
#include <string>

#include "transfer/upload_files.h"
#include "transfer/zmodem_link.h"
#include "util/short_string.h"

namespace corvane {

// Sends every file of the request in one batch and ends the batch; the
// request's notes (names that found nothing) count as failed files.
void ZmodemSend(TransferProc update, TransferProc draw, int32_t connection, int32_t lineSpeed,
                const UploadRequest& request);
// One file by its exact path; a path that is no regular file is noted as
// not found.
void ZmodemSend(TransferProc update, TransferProc draw, int32_t connection, int32_t lineSpeed,
                const ShortString& path);
int32_t AwaitReceiverInit();
int32_t SendFileHeader();
int32_t SendFileData();
int32_t Resync();
// The same, starting from a header already read.
int32_t ResyncWith(int32_t header);
void SayGoodbye();
// The ZFILE data for a file: name, NUL, size, space, octal date, lower case.
int32_t BuildFileInfo(const std::string& name, int64_t size, int64_t modified, uint8_t* block);

}  // namespace corvane

// Runs one ZMODEM transfer with the transfer window on a cleared screen,
// after asking the telnet server for binary mode in both directions.
#pragma once

#include <cstdint>
#include <string>

#include "transfer/transfer_summary.h"
#include "transfer/upload_files.h"
#include "util/short_string.h"

namespace corvane {

class Connection;
class TransferObserver;
struct TransferStatus;

// Runs the transfers of the program and keeps what one leaves for the
// terminal and for the next.
class TransferRunner {
 public:
  // Transfers run over connection. Off, a start is still recognised but no
  // transfer runs (tests of the receive path); the program's runner is
  // always on.
  explicit TransferRunner(Connection& connection, bool enabled = true)
      : connection_(connection), enabled_(enabled) {}

  bool Enabled() const { return enabled_; }
  Connection& connection() { return connection_; }
  // The descriptor of the connection transfers use: the open one, 0 when the
  // session has ended (a transfer then finds no carrier at once).
  int32_t TransferConnection() const;
  // Cancels a board's receiver that waits for an upload the user declined.
  void CancelBoardReceiver();

  // A download into downloadDirectory (the default folder when empty); gives
  // what the transfer did, for the terminal to report.
  TransferSummary RunDownload(int32_t connection, int32_t lineSpeed,
                              const std::string& downloadDirectory);
  // An upload of every file of request in one batch; label (the line as
  // typed, in the code page) is what the window shows as the upload's name.
  TransferSummary RunUpload(int32_t connection, int32_t lineSpeed, const UploadRequest& request,
                            const ShortString& label);
  // Once the result line of a transfer is on the screen: when the transfer
  // ended with a cancel, what the far side still sends (the stream that was
  // on its way, the echo of the cancel) is dropped until the line is quiet
  // or a key is pressed; the board's words at the end stay for the terminal.
  void SettleAfterTransfer();
  // The board's text the last transfer read past its end (nothing the next
  // time): it belongs on the terminal.
  std::string TakeUnreadLinkInput();

 private:
  TransferStatus ReceiveBatch(TransferObserver& observer, TransferSummary& summary,
                              int32_t connection, int32_t lineSpeed,
                              const std::string& downloadDirectory);
  TransferStatus SendBatch(TransferObserver& observer, TransferSummary& summary, int32_t connection,
                           int32_t lineSpeed, const UploadRequest& request);
  void SwallowAfterCancel();

  Connection& connection_;
  bool enabled_;
  // The board's text a transfer read past its end, for the terminal.
  std::string unreadAfterTransfer_;
  // Whether the last transfer sent the cancel: what the far side still
  // sends after it is dropped once the result line is up.
  bool cancelledLastTransfer_ = false;
};

}  // namespace corvane

#include "transfer/run_transfer.h"

#include "net/connection.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/write_at.h"
#include "transfer/connection_port.h"
#include "transfer/receiver.h"
#include "transfer/sender.h"
#include "transfer/transfer_observer.h"
#include "transfer/transfer_summary.h"
#include "transfer/transfer_window.h"
#include "util/key_codes.h"
#include "util/session.h"

namespace corvane {

int32_t TransferRunner::TransferConnection() const {
  return connection_.Open() ? session.socket : 0;
}

namespace {

// The transfer window shows what the transfer reports, and Esc stops it;
// any other key pressed meanwhile is dropped.
class WindowObserver : public TransferObserver {
 public:
  explicit WindowObserver(TransferWindow& window) : window_(window) {}
  void Notify(const TransferEvent& event) override {
    if (event.kind == TransferEvent::Kind::kFileStarted) {
      window_.Draw(event.status);
    } else {
      window_.Update(event.status);
    }
  }
  bool StopRequested() override {
    if (KeyAvailable() && ReadKey() == kEsc) escPressed = true;
    return escPressed;
  }
  bool escPressed = false;

 private:
  TransferWindow& window_;
};

// Watches the line after a transfer, on the terminal's screen: a key ends
// the watch and stays for the terminal.
class AfterTransferObserver : public TransferObserver {
 public:
  bool StopRequested() override { return KeyAvailable(); }
};

// The transfer window around one run of the receiver or the sender, which
// gives the transfer's final status and fills in its summary.
template <typename Run>
TransferSummary InTransferWindow(Connection& transport, int32_t connection, const ShortString& name,
                                 bool sending, Run run) {
  TransferWindow window(sending);
  TransferSummary summary;
  SetWindow(1, 1, 80, 25);
  screen.CurrentAttr = 7;
  ClearWindow();
  window.DrawFrame();
  if (sending) WriteAt(13, 9, name, screen.CurrentAttr & 15, screen.CurrentAttr >> 4);
  MoveCursor(1, 1);

  // The transport readies itself (telnet asks for binary mode); an SSH
  // connection is binary already.
  const bool connected = connection != 0;
  if (connected) transport.transport().BeginTransfer();
  HideCursor();
  WindowObserver observer(window);
  const TransferStatus finalStatus = run(observer, summary);
  if (connected && transport.Open()) transport.transport().EndTransfer();
  // The last picture is the final state, not the last one the redraw
  // interval let through.
  window.ShowFinalState(finalStatus);
  // A failure or a skip must be readable before the window goes; a stop the
  // user asked for is said by the result line, at once.
  if (!observer.escPressed) HoldWindowAfterUncleanTransfer(summary);
  ShowCursor();
  SetWindow(1, 1, 80, 25);
  MoveCursor(1, 25);
  return summary;
}

}  // namespace

// Each gives the transfer's final status.
TransferStatus TransferRunner::ReceiveBatch(TransferObserver& observer, TransferSummary& summary,
                                            int32_t connection, int32_t lineSpeed,
                                            const std::string& downloadDirectory) {
  if (connection == 0) {
    summary.Start(false);
    summary.AddNote("no connection");
    summary.Finish();
    TransferStatus status;
    status.note = {Say::kNoConnection};
    observer.Progress(status);
    return status;
  }
  ConnectionPort port(connection_, connection);
  Receiver receiver(port, observer, lineSpeed, downloadDirectory);
  receiver.Run();
  cancelledLastTransfer_ = receiver.link().CancelSent();
  summary = receiver.Summary();
  unreadAfterTransfer_ += receiver.link().TakeUnread();
  return receiver.Status();
}

TransferStatus TransferRunner::SendBatch(TransferObserver& observer, TransferSummary& summary,
                                         int32_t connection, int32_t lineSpeed,
                                         const UploadRequest& request) {
  ConnectionPort port(connection_, connection);
  Sender sender(port, observer, lineSpeed);
  sender.Run(request);
  cancelledLastTransfer_ = sender.link().CancelSent();
  summary = sender.Summary();
  unreadAfterTransfer_ += sender.link().TakeUnread();
  return sender.Status();
}

std::string TransferRunner::TakeUnreadLinkInput() {
  std::string rest;
  rest.swap(unreadAfterTransfer_);
  return rest;
}

TransferSummary TransferRunner::RunDownload(int32_t connection, int32_t lineSpeed,
                                            const std::string& downloadDirectory) {
  cancelledLastTransfer_ = false;
  return InTransferWindow(connection_, connection, ShortString(), false,
                          [&](TransferObserver& observer, TransferSummary& summary) {
                            return ReceiveBatch(observer, summary, connection, lineSpeed,
                                                downloadDirectory);
                          });
}

TransferSummary TransferRunner::RunUpload(int32_t connection, int32_t lineSpeed,
                                          const UploadRequest& request, const ShortString& label) {
  cancelledLastTransfer_ = false;
  return InTransferWindow(connection_, connection, label, true,
                          [&](TransferObserver& observer, TransferSummary& summary) {
                            return SendBatch(observer, summary, connection, lineSpeed, request);
                          });
}

// Drops what the board still sends after a cancel, until the line is quiet
// or a key is pressed; the board's words at the end are for the terminal.
void TransferRunner::SwallowAfterCancel() {
  ConnectionPort port(connection_, TransferConnection());
  AfterTransferObserver observer;
  TransferStatus status;
  Link link(port, observer, status);
  link.SwallowInFlight();
  unreadAfterTransfer_ += link.TakeUnread();
}

void TransferRunner::SettleAfterTransfer() {
  if (!cancelledLastTransfer_) return;
  cancelledLastTransfer_ = false;
  // The cancel dropped what the transfer had read: what it left unread is
  // what it kept for the terminal on purpose (a board speaking after its
  // sender died), and it goes before whatever the board still says.
  SwallowAfterCancel();
}

void TransferRunner::CancelBoardReceiver() {
  // Nothing is swallowed after it: what the receiver and the board answer
  // is the board's text that tells a new receiver run from this one.
  ConnectionPort port(connection_, TransferConnection());
  TransferObserver observer;
  TransferStatus status;
  Link link(port, observer, status);
  link.SendCancel();
}

}  // namespace corvane

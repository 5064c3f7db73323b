// The seam under the byte channel and the main loop's receive: one open
// connection, whatever carries it. The telnet transport is a plain TCP socket
// on which the telnet layer speaks; the SSH transport is a channel of an SSH
// session, on which nothing is telnet (no commands to strip, no 255 to
// double).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace corvane {

class TelnetTerminal;

// Asked while a send waits for room: true gives up the rest of the send.
// It refers to a check that outlives the send (a plain function, or an
// object with its own state, such as a transfer's stop check); it owns
// nothing.
class SendCancelled {
 public:
  SendCancelled() = default;
  SendCancelled(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  SendCancelled(bool (*check)())    // NOLINT(google-explicit-constructor)
      : context_(reinterpret_cast<void*>(check)), ask_(check ? &AskPlain : nullptr) {}
  // Asks check(), an object that outlives every send given this.
  template <typename Check>
  static SendCancelled Calling(Check& check) {
    SendCancelled cancelled;
    cancelled.context_ = &check;
    cancelled.ask_ = [](void* c) { return (*static_cast<Check*>(c))(); };
    return cancelled;
  }

  explicit operator bool() const { return ask_ != nullptr; }
  bool operator()() const { return ask_(context_); }

 private:
  static bool AskPlain(void* check) { return reinterpret_cast<bool (*)()>(check)(); }

  void* context_ = nullptr;
  bool (*ask_)(void*) = nullptr;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // One receive without waiting: bytes read, 0 when the peer closed or reset
  // the connection, negative when nothing is waiting (or on another error).
  virtual int Receive(uint8_t* buffer, int capacity) = 0;
  // Sends all of data as the far end must read it (telnet doubles 255),
  // waiting while the connection is busy. False when the connection failed,
  // or when cancelled, asked while waiting, said to give up.
  virtual bool Send(std::string_view data, SendCancelled cancelled = nullptr) = 0;
  // Sends one typed character. A transport whose far side echoes and maps
  // line ends itself (SSH) sends it as it is; telnet applies its echo rules.
  virtual void SendKey(uint8_t ch, SendCancelled cancelled) {
    const char byte = static_cast<char>(ch);
    Send(std::string_view(&byte, 1), cancelled);
  }
  // Whether this side echoes what the user types. Telnet follows the
  // server's WILL ECHO; the user may switch it on any transport, where it
  // only changes what the notice says.
  virtual bool LocalEchoOn() const { return !remoteEchoes_; }
  virtual void ToggleLocalEcho() { remoteEchoes_ = !remoteEchoes_; }
  // Until switched off again, receives are a byte stream (a transfer),
  // which keeps every data byte; otherwise they are the board's text for
  // the screen, where telnet's NUL means nothing.
  virtual void SetByteStream(bool) {}
  // The terminal the connection serves (may be null): telnet asks it what
  // to tell the server, and tells it of screen edits and echo.
  virtual void AttachTerminal(TelnetTerminal*) {}
  // True when the transport reads ahead itself, so the connection does not
  // put its own read-ahead buffer in front.
  virtual bool ReadsAhead() const { return false; }
  // True when Receive would return something (data, a close or an error).
  virtual bool DataWaiting() = 0;
  // True when Receive may return data that poll() on PollDescriptor() does
  // not announce, because it already left the socket (a library's own
  // buffer). Asked without any system call.
  virtual bool HoldsUnread() const { return false; }
  // A descriptor that becomes readable when data may be waiting, for poll().
  virtual int PollDescriptor() const = 0;
  // The break signal of the connection (telnet: IAC BRK).
  virtual void SendBreak() = 0;
  // Tells the far end the size of the terminal area (SSH: window change;
  // telnet answers NAWS itself).
  virtual void Resize(int columns, int rows) = 0;
  virtual void Close() = 0;
  // A transfer starts and ends on the connection: telnet asks the server
  // for binary mode and answers every receive at once while it runs; other
  // transports are binary already.
  virtual void BeginTransfer() {}
  virtual void EndTransfer() {}
  // Whether the telnet layer applies: commands taken out of received data,
  // 255 doubled on sending.
  virtual bool SpeaksTelnet() const = 0;

 private:
  bool remoteEchoes_ = false;
};

}  // namespace corvane

// A text of at most 255 bytes of code page 437, the one string type of the
// program. Appends cut at 255 bytes, so every result is bounded by
// construction and no text needs a heap allocation.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace corvane {

class ShortString {
 public:
  static constexpr int kMaxLength = 255;

  constexpr ShortString() = default;
  ShortString(std::string_view text) { append(text); }  // NOLINT: implicit on purpose
  ShortString(const char* text) : ShortString(std::string_view(text)) {}  // NOLINT

  int size() const { return length_; }
  bool empty() const { return length_ == 0; }
  bool full() const { return length_ == kMaxLength; }

  // Zero-based byte access; the caller keeps the index below size().
  uint8_t operator[](int index) const { return static_cast<uint8_t>(bytes_[index]); }
  char& at(int index) { return bytes_[index]; }

  const char* data() const { return bytes_.data(); }
  std::string_view view() const { return {bytes_.data(), length_}; }
  std::string str() const { return std::string(view()); }

  void clear() { length_ = 0; }
  // Sets the length; bytes that come into view are zero.
  void resize(int length) {
    if (length < 0) length = 0;
    if (length > kMaxLength) length = kMaxLength;
    if (length > length_) std::memset(bytes_.data() + length_, 0, length - length_);
    length_ = static_cast<uint8_t>(length);
  }
  void push_back(uint8_t byte) {
    if (length_ < kMaxLength) bytes_[length_++] = static_cast<char>(byte);
  }
  void pop_back() {
    if (length_ > 0) --length_;
  }
  ShortString& append(std::string_view text) {
    size_t room = kMaxLength - length_;
    size_t count = text.size() < room ? text.size() : room;
    std::memcpy(bytes_.data() + length_, text.data(), count);
    length_ = static_cast<uint8_t>(length_ + count);
    return *this;
  }
  ShortString& append(const ShortString& text) { return append(text.view()); }
  ShortString& operator+=(std::string_view text) { return append(text); }
  ShortString& operator+=(const ShortString& text) { return append(text.view()); }
  ShortString& operator+=(const char* text) { return append(std::string_view(text)); }
  ShortString& operator+=(char byte) {
    push_back(static_cast<uint8_t>(byte));
    return *this;
  }

  friend bool operator==(const ShortString& a, const ShortString& b) {
    return a.view() == b.view();
  }
  friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ShortString& a, const char* b) { return a.view() == b; }
  friend ShortString operator+(ShortString a, const ShortString& b) { return a.append(b); }
  friend ShortString operator+(ShortString a, std::string_view b) { return a.append(b); }
  friend ShortString operator+(ShortString a, const char* b) {
    return a.append(std::string_view(b));
  }

 private:
  uint8_t length_ = 0;
  std::array<char, kMaxLength> bytes_{};
};

}  // namespace corvane

// The user's settings, held for the whole run (stored in corv.cfg).
#pragma once

#include <array>
#include <cstdint>

#include "util/short_string.h"

namespace corvane {

struct Settings {
  ShortString downloadPath;  // at most 60 characters
  uint8_t statusBarBackground = 5;
  uint8_t helpHintColor = 9;
  uint8_t clockColor = 15;
  uint8_t statusColor = 13;
  uint8_t vt100NormalColor = 7;
  uint8_t vt100IntenseColor = 1;
  std::array<ShortString, 10> fkeyMacros{};  // F1 to F10, at most 80 characters each
  bool breakChecking = true;
  bool binaryMode = false;
  bool hidePasswords = false;
  bool vt100FunctionKeys = false;
  ShortString defaultEmulation = "vt100";
};

extern Settings settings;

// Built-in defaults (the download directory is filled in by the loader).
void ResetSettings();

}  // namespace corvane

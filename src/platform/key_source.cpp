/*
 * Keeps one process-wide key source; InstalledKeySource() returns null until one is installed.
 */
#include "platform/key_source.h"

namespace corvane {

namespace {
KeySource* installedSource = nullptr;
}

void InstallKeySource(KeySource* source) {
  installedSource = source;
}
KeySource* InstalledKeySource() {
  return installedSource;
}

}  // namespace corvane

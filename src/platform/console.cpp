/*
 * Holds the single console pointer that InstallConsole sets and InstalledConsole returns.
 */
#include "platform/console.h"

namespace corvane {

namespace {
Console* installedConsole = nullptr;
}

void InstallConsole(Console* console) {
  installedConsole = console;
}
Console* InstalledConsole() {
  return installedConsole;
}

}  // namespace corvane

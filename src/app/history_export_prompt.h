// Alt-W in the backscroll viewer: asks for a file name and writes the
// history plus the screen there, in the form the name's extension picks.
#pragma once

namespace corvane {

class Backscroll;

// A bare name goes into the download folder, which is created on demand; a
// name starting with "/" is taken as it is. An existing file is replaced
// only after a yes; every failure is told, and nothing is ever half written.
void ExportHistoryPrompt(const Backscroll& history);

}  // namespace corvane

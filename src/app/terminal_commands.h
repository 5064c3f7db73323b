// The commands of terminal mode that are more than a byte to send.
#pragma once

#include <string>

namespace corvane {

class Clock;
class Connection;
class TerminalFrontEnd;
class Emulator;
class Grab;

// Alt-J: the user's shell, with this screen back afterwards.
void ShellCommandPrompt(TerminalFrontEnd& frontEnd, Clock& clock);

// Alt-L: the dialled entry's login name, CR, a short pause, password, CR.
void QuickLogin(Connection& connection, Clock& clock);

// Alt-R: default colours, the whole terminal area as window, no sequence in
// progress, line drawing off, the area cleared.
void ResetTerminal(Emulator& emulator);

// Alt-S: asks for a file name and saves the grabbed text there.
void SaveGrabPrompt(const Grab& grab);
// Saves the grabbed text under name (in the working folder unless it names
// its own): an existing file is replaced only when the user says Yes, and a
// message box says where the text went and how many lines it holds, or why
// nothing was saved.
void SaveGrabAs(const Grab& grab, const std::string& name);

// Shift-Ins: the clipboard's text, sent as it is.
void PasteClipboard(Connection& connection);

}  // namespace corvane

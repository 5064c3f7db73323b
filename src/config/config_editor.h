// The configuration editor: a full-screen form of the seven non-colour
// settings, one hot key each; leaving it always saves corv.cfg.
#pragma once

namespace corvane {

class StatusBar;

void ConfigEditor(StatusBar& statusBar);

}  // namespace corvane

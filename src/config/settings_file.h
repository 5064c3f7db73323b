#pragma once

namespace corvane {

// Reads corv.cfg into the settings at start-up.
void LoadSettings();

}  // namespace corvane

// The two help pages of Alt-Z.
#pragma once

namespace corvane {

void HelpScreen();

}  // namespace corvane

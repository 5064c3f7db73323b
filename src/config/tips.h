#pragma once

namespace corvane {

class Clock;

// One random tip for the start-up banner.
void ShowTip(Clock& clock);

}  // namespace corvane

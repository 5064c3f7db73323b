#pragma once

namespace corvane {

// One random tip for the start-up banner.
void ShowTip();

}  // namespace corvane

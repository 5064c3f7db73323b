// The transfer status window on screen rows 8 to 18: file, sizes, rate,
// times, check, efficiency, a progress bar and a status line, all filled
// from TransferStatus.
#pragma once

#include <array>
#include <cstdint>

#include "util/screen_types.h"
#include "util/short_string.h"

namespace corvane {

constexpr int kWindowTopRow = 8;
constexpr int kWindowRows = 11;
using TransferWindowImage = std::array<ScreenCell, kScreenColumns * kWindowRows>;

// The stored picture of the empty window.
const TransferWindowImage& TransferWindowPicture();

void DrawWindowFrame();
void DrawTransferWindow();
void UpdateTransferWindow();
ShortString ZeroPadded(int width, int32_t n);

}  // namespace corvane

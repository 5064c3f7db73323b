// The phonebook's picture: a lettered logo on top, the list frame with its
// two columns, the details labels and the dial box at the bottom. Only the
// positions matter to the rest of the screen: the list rows 6 to 16 between
// the bars in columns 7 and 53, the details values from column 13 of rows
// 21 to 23, and the dial box values from column 46 of rows 19 to 22.
#include "phonebook/phonebook_image.h"

#include <cstdint>
#include <string_view>

#include "util/cp437.h"

namespace corvane {

namespace {

constexpr uint8_t Attr(int foreground, int background = 0) {
  return static_cast<uint8_t>(foreground + 16 * background);
}

constexpr uint8_t kFrameAttr = Attr(8);      // dark grey
constexpr uint8_t kHeadingAttr = Attr(3);    // cyan
constexpr uint8_t kLabelAttr = Attr(3);      // cyan
constexpr uint8_t kDialLabelAttr = Attr(7);  // light grey
constexpr uint8_t kHintAttr = Attr(7);
constexpr uint8_t kTaglineAttr = Attr(7);
constexpr uint8_t kTitleAttr = Attr(9);    // light blue
constexpr uint8_t kEmblemAttr = Attr(10);  // light green

constexpr uint8_t kMiddleDot = 250;

// Block letters three rows high: '#' a full block, '^' the upper half and
// '_' the lower half, so each row of text holds two dots of height.
struct Letter {
  const char* rows[3];
};
constexpr Letter kLetters[] = {
    {{"_^^^", "#   ", "^___"}},     // C
    {{"_^^^_", "#   #", "^___^"}},  // O
    {{"#^^_", "##^ ", "# ^_"}},     // R
    {{"#   #", " # # ", "  #  "}},  // V
    {{"_^^_", "#__#", "#  #"}},     // A
    {{"#_  #", "# ^_#", "#   #"}},  // N
    {{"#^^^", "#^^ ", "#___"}},     // E
};
// Top to bottom the letters fade from white into cyan.
constexpr uint8_t kLetterAttrs[3] = {Attr(15), Attr(11), Attr(3)};
constexpr int kLetterColumn = 3;

// The small emblem beside the details: a telephone handset.
constexpr const char* kEmblem[3] = {" __######__", " ##^ __ ^##", "    ####"};

class ImageWriter {
 public:
  explicit ImageWriter(ScreenImage& image) : image_(image) {}

  void Cell(int column, int row, uint8_t character, uint8_t attribute) {
    if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
    image_[(row - 1) * kScreenColumns + column - 1] = ScreenCell{character, attribute};
  }
  void Text(int column, int row, std::string_view text, uint8_t attribute) {
    for (char c : text) Cell(column++, row, static_cast<uint8_t>(c), attribute);
  }
  void Art(int column, int row, std::string_view art, uint8_t attribute) {
    for (char c : art) Cell(column++, row, BlockArtGlyph(c), attribute);
  }
  void Run(int column, int row, int count, uint8_t character, uint8_t attribute) {
    for (int i = 0; i < count; ++i) Cell(column + i, row, character, attribute);
  }

 private:
  ScreenImage& image_;
};

void DrawLogo(ImageWriter& out) {
  int column = kLetterColumn;
  for (const Letter& letter : kLetters) {
    for (int row = 0; row < 3; ++row) out.Art(column, row + 1, letter.rows[row], kLetterAttrs[row]);
    column += static_cast<int>(std::string_view(letter.rows[0]).size()) + 1;
  }
  out.Run(43, 1, 35, kMiddleDot, kFrameAttr);
  out.Text(43, 2, "dialing bulletin boards over telnet", kTaglineAttr);
  out.Run(43, 3, 35, kMiddleDot, kFrameAttr);
  // The logo's last line, columns 20 to 46 of row 4.
  out.Run(20, 4, 4, kBoxHorizontal, kFrameAttr);
  out.Text(25, 4, "dialing directory", kTitleAttr);
  out.Run(43, 4, 4, kBoxHorizontal, kFrameAttr);
}

void DrawList(ImageWriter& out) {
  out.Text(1, 4, "entry#", kHeadingAttr);
  out.Text(7, 4, ".", kFrameAttr);
  out.Text(8, 4, "description", kHeadingAttr);
  out.Text(53, 4, ".", kFrameAttr);
  out.Text(54, 4, "hostname", kHeadingAttr);

  out.Run(1, 5, kScreenColumns, kBoxHorizontal, kFrameAttr);
  out.Cell(7, 5, kBoxTeeDown, kFrameAttr);
  out.Cell(53, 5, kBoxTeeDown, kFrameAttr);
  for (int row = 6; row <= 16; ++row) {
    out.Cell(7, row, kBoxVertical, kFrameAttr);
    out.Cell(53, row, kBoxVertical, kFrameAttr);
  }
  out.Run(1, 17, kScreenColumns, kBoxHorizontal, kFrameAttr);
  out.Cell(7, 17, kBoxTeeUp, kFrameAttr);
  out.Cell(53, 17, kBoxTeeUp, kFrameAttr);

  // "[·f1 to modify entry / alt-q to quickdial·]", columns 9 to 52.
  out.Cell(9, 17, '[', kFrameAttr);
  out.Cell(10, 17, kMiddleDot, kFrameAttr);
  out.Text(11, 17, "f1 to modify entry / alt-q to quickdial", kHintAttr);
  out.Cell(50, 17, kMiddleDot, kFrameAttr);
  out.Cell(51, 17, ']', kFrameAttr);
}

void DrawDetails(ImageWriter& out) {
  for (int row = 0; row < 3; ++row) out.Art(1, row + 18, kEmblem[row], kEmblemAttr);
  out.Text(14, 18, "Corvane!", Attr(15));
  out.Text(14, 19, "phonebook", kTaglineAttr);
  out.Text(14, 20, "100 entries", kFrameAttr);

  out.Text(3, 21, "last on :", kLabelAttr);
  out.Text(3, 22, "password:", kLabelAttr);
  out.Text(3, 23, "login   :", kLabelAttr);
}

void DrawDialBox(ImageWriter& out) {
  constexpr int kLeft = 28, kRight = 78, kTop = 18, kBottom = 23;
  out.Cell(kLeft, kTop, kBoxTopLeft, kFrameAttr);
  out.Run(kLeft + 1, kTop, kRight - kLeft - 1, kBoxHorizontal, kFrameAttr);
  out.Cell(kRight, kTop, kBoxTopRight, kFrameAttr);
  for (int row = kTop + 1; row < kBottom; ++row) {
    out.Cell(kLeft, row, kBoxVertical, kFrameAttr);
    out.Cell(kRight, row, kBoxVertical, kFrameAttr);
  }
  out.Cell(kLeft, kBottom, kBoxBottomLeft, kFrameAttr);
  out.Run(kLeft + 1, kBottom, kRight - kLeft - 1, kBoxHorizontal, kFrameAttr);
  out.Cell(kRight, kBottom, kBoxBottomRight, kFrameAttr);

  out.Text(30, 19, "Connecting To :", kDialLabelAttr);
  out.Text(30, 20, "Time Elapsed  :", kDialLabelAttr);
  out.Text(30, 21, "Result        :", kDialLabelAttr);
  out.Text(30, 22, "Last Attempt  :", kDialLabelAttr);
}

ScreenImage BuildImage() {
  ScreenImage image;
  image.fill(ScreenCell{' ', Attr(0)});
  ImageWriter out(image);
  DrawLogo(out);
  DrawList(out);
  DrawDetails(out);
  DrawDialBox(out);
  return image;
}

}  // namespace

const ScreenImage& PhonebookImage() {
  static const ScreenImage image = BuildImage();
  return image;
}

}  // namespace corvane

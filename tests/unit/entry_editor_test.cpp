#include "phonebook/entry_editor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "phonebook/phonebook_file.h"
#include "phonebook/phonebook_screen.h"
#include "screen/screen.h"
#include "support/fake_clock.h"
#include "support/file_size_limit.h"
#include "support/recording_console.h"
#include "support/scripted_keys.h"
#include "util/settings.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr int kEntry = 37;
constexpr size_t kRecord = 197;
constexpr size_t kSlotStart = (kEntry - 1) * kRecord;

// Keys that keep a copy of the screen model as it stood at every read.
class SnapshotKeys : public ScriptedKeys {
 public:
  uint8_t NextKeyByte() override {
    seen.push_back(screen.cells);
    return ScriptedKeys::NextKeyByte();
  }
  std::vector<ScreenImage> seen;
};

std::string RowText(const ScreenImage& image, int row, int column, int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += static_cast<char>(image[(row - 1) * 80 + column - 1 + i].character);
  return text;
}
uint8_t AttrAt(const ScreenImage& image, int column, int row) {
  return image[(row - 1) * 80 + column - 1].attribute;
}
int MarkerRow(const ScreenImage& image) {
  for (int row = 8; row <= 12; ++row)
    if (RowText(image, row, 8, 2) == "\xfe>") return row;
  return 0;
}

class EntryEditorTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-entry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    file = dir / "corv.fon";
    // Every byte of the file differs from its neighbours, so a write outside
    // the edited slot shows.
    original.resize(kPhonebookFileSize);
    for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<char>(i * 7 + 1);
    std::ofstream(file, std::ios::binary) << original;
    SetPhonebookFilePath(ShortString(file.string()));
    LoadPhonebook(book);

    // Memory now differs from the file in the edited slot.
    PhonebookEntry& entry = book.Slot(kEntry);
    entry = PhonebookEntry{};
    entry.description.Set("Harbour BBS");
    entry.hostname.Set("bbs.example.org 23");
    entry.lastOn.Set("06/15/00");
    entry.entryLogin.Set("sysop");
    entry.entryPassword.Set("secret");

    book.cursor.currentEntry = kEntry;
    ResetSettings();
    ResetScreen();
    SetForeground(10);
    WriteText("what was on screen before");
    before = screen.cells;
    InstallConsole(&console);
  }
  void TearDown() override {
    InstallConsole(nullptr);
    SetPhonebookFilePath("");
    fs::remove_all(dir);
    ResetSettings();
    ResetScreen();
  }

  std::string FileBytes() const {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // One record written on leaving: the slot holds the entry as it is in
  // memory, every other byte is as it was.
  void ExpectSlotWrittenBack() const {
    const std::string after = FileBytes();
    ASSERT_EQ(after.size(), original.size());
    EXPECT_EQ(after.substr(0, kSlotStart), original.substr(0, kSlotStart));
    EXPECT_EQ(after.substr(kSlotStart, kRecord),
              std::string(reinterpret_cast<const char*>(&book.Slot(kEntry)), kRecord));
    EXPECT_EQ(after.substr(kSlotStart + kRecord), original.substr(kSlotStart + kRecord));
  }
  std::vector<std::string> Fields() const {
    const PhonebookEntry& entry = book.Slot(kEntry);
    return {entry.description.Get().str(), entry.hostname.Get().str(), entry.lastOn.Get().str(),
            entry.entryLogin.Get().str(), entry.entryPassword.Get().str()};
  }

  fs::path dir;
  fs::path file;
  std::string original;
  Phonebook book;
  ScreenImage before{};
  FakeClock clock;
  SnapshotKeys keys;
  RecordingConsole console;
};

TEST_F(EntryEditorTest, EscAtOnceShowsTheFormWritesTheRecordAndPutsTheScreenBack) {
  keys.Type("\x1b");
  EditEntry(book);
  ASSERT_EQ(keys.seen.size(), 1u);
  const ScreenImage& form = keys.seen[0];

  EXPECT_EQ(RowText(form, 4, 22, 25), "Corvane! PhoneBook Editor");
  for (int column : {22, 24, 29, 32, 40}) EXPECT_EQ(AttrAt(form, column, 4), 0x17) << column;
  for (int column : {23, 31, 36, 41}) EXPECT_EQ(AttrAt(form, column, 4), 0x1f) << column;
  EXPECT_EQ(RowText(form, 6, 11, 17), "Entry Number \xfa 37");
  EXPECT_EQ(AttrAt(form, 26, 6), 0x19);

  // Columns 8 to 62: marker, label, "·" at 30, the value over its dots from
  // 32, and the arrow's place.
  auto formRow = [](bool marker, std::string label, std::string value, int width) {
    label.resize(19, ' ');
    std::string dots(static_cast<size_t>(width) - value.size(), '\xfa');
    std::string text = (marker ? "\xfe> " : "   ") + label + "\xfa " + value + dots;
    text.resize(55, ' ');
    return text;
  };
  const std::vector<std::string> rows = {
      formRow(true, "Entry Description", "Harbour BBS", 30),
      formRow(false, "Entry Hostname", "bbs.example.org 23", 30),
      formRow(false, "Entry LastOn", "06/15/00", 8),
      formRow(false, "Entry LoginName", "sysop", 30),
      formRow(false, "Entry LoginPw", "secret", 30),
  };
  for (int row = 8; row <= 12; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(RowText(form, row, 8, 55), rows[row - 8]);
    EXPECT_EQ(AttrAt(form, 11, row), 0x13);  // first letters cyan,
    EXPECT_EQ(AttrAt(form, 12, row), 0x1b);  // the rest light cyan
    EXPECT_EQ(AttrAt(form, 17, row), 0x13);
    EXPECT_EQ(AttrAt(form, 32, row), 0x1f);  // values white, dots black, on blue
    if (row != 10) {
      EXPECT_EQ(AttrAt(form, 61, row), 0x10);
    }
  }
  EXPECT_EQ(AttrAt(form, 8, 8), 0x19);
  EXPECT_EQ(RowText(form, 14, 17, 36), "\x1e / \x1f = Navigate  [ enter - select ]");
  EXPECT_EQ(RowText(form, 15, 26, 19), "esc - quit and save");
  // The frame spans columns 1 to 67 and rows 2 to 17 around a blue panel.
  EXPECT_EQ(RowText(form, 2, 1, 1), "\xdc");
  EXPECT_EQ(RowText(form, 17, 67, 1), "\xdf");
  EXPECT_EQ(RowText(form, 9, 68, 13), std::string(13, ' '));
  EXPECT_EQ(AttrAt(form, 5, 4) & 0x70, 0x10);
  EXPECT_EQ(AttrAt(form, 63, 15) & 0x70, 0x10);

  EXPECT_EQ(screen.cells, before);
  EXPECT_EQ(Fields(), (std::vector<std::string>{"Harbour BBS", "bbs.example.org 23", "06/15/00",
                                                "sysop", "secret"}));
  ExpectSlotWrittenBack();
}

struct KeyScript {
  const char* name;
  std::string keys;  // Esc to leave the form follows
  int field;         // the one field that changes, 1-5
  std::string value;
};

class EntryEditorKeysTest : public EntryEditorTest,
                            public testing::WithParamInterface<KeyScript> {};

TEST_P(EntryEditorKeysTest, ChangesOnlyTheSelectedField) {
  const KeyScript& script = GetParam();
  std::vector<std::string> expected = Fields();
  expected[script.field - 1] = script.value;
  keys.Type(script.keys + "\x1b");
  EditEntry(book);

  EXPECT_EQ(Fields(), expected);
  EXPECT_EQ(keys.Remaining(), 0u);
  EXPECT_EQ(keys.readsPastEnd, 0);
  // The marker stays on the field just edited, which shows its value again.
  EXPECT_EQ(MarkerRow(keys.seen.back()), script.field + 7);
  EXPECT_EQ(RowText(keys.seen.back(), script.field + 7, 32, static_cast<int>(script.value.size())),
            script.value);
  ExpectSlotWrittenBack();
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, EntryEditorKeysTest,
    testing::Values(
        KeyScript{"EnterEditsTheFirstField", "\rX\r", 1, "Harbour BBSX"},
        KeyScript{"UpFromTheFirstGoesToTheLast", "\0H\rX\r"s, 5, "secretX"},
        KeyScript{"LetterHIsTakenAsUp", "H\rX\r", 5, "secretX"},
        KeyScript{"DownFromTheLastGoesToTheFirst", "\0P\0P\0P\0P\0P\rX\r"s, 1, "Harbour BBSX"},
        KeyScript{"LetterPIsTakenAsDown", "p\rX\r", 2, "bbs.example.org 23X"},
        KeyScript{"EscInAFieldKeepsIt", "\rnew\x1b", 1, "Harbour BBS"},
        // Alt-] has the scan code of Esc and does not leave.
        KeyScript{"AltRightBracketIsNotEsc", "\0\x1b\0P\rX\r"s, 2, "bbs.example.org 23X"},
        KeyScript{"LastOnTakesEightCharacters", "\0P\0P\r\b\b\b\b\b\b\b\b12/31/1999\r"s, 3,
                  "12/31/19"}),
    [](const testing::TestParamInfo<KeyScript>& info) { return std::string(info.param.name); });

TEST_F(EntryEditorTest, AHiddenPasswordIsKeptWhenItsFieldIsLeftWithEsc) {
  settings.hidePasswords = true;
  keys.Type("\0H\rab\x1b\x1b"s);
  EditEntry(book);
  EXPECT_EQ(Fields()[4], "secret");
  ExpectSlotWrittenBack();
}

TEST_F(EntryEditorTest, AHiddenPasswordIsNeitherShownNorKeptWhenTheFieldIsLeftEmpty) {
  settings.hidePasswords = true;
  keys.Type("\0H\r\r\x1b"s);
  EditEntry(book);

  ASSERT_EQ(keys.seen.size(), 5u);
  EXPECT_EQ(RowText(keys.seen[0], 12, 32, 30), std::string(30, 'x'));
  EXPECT_EQ(AttrAt(keys.seen[0], 32, 12), 0x18);
  // In the field the password starts empty: only the fill shows.
  EXPECT_EQ(RowText(keys.seen[3], 12, 32, 30), std::string(30, '\xfa'));
  EXPECT_EQ(RowText(keys.seen[4], 12, 32, 30), std::string(30, 'x'));
  EXPECT_EQ(Fields()[4], "");
  ExpectSlotWrittenBack();
}

TEST_F(EntryEditorTest, ALongDescriptionShowsThirtyCharactersAndTheArrow) {
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrs";  // 45
  book.Slot(kEntry).description.Set(ShortString(text));
  keys.Type("\r\r\x1b");
  EditEntry(book);

  ASSERT_EQ(keys.seen.size(), 3u);
  EXPECT_EQ(RowText(keys.seen[0], 8, 32, 31), text.substr(0, 30) + "\x1a");
  EXPECT_EQ(AttrAt(keys.seen[0], 62, 8), 0x1c);  // light red on blue
  EXPECT_EQ(RowText(keys.seen[0], 9, 62, 1), " ");
  EXPECT_EQ(AttrAt(keys.seen[0], 62, 9) & 0x70, 0x10);
  // The field shows the end of the text, and all of it is kept.
  EXPECT_EQ(RowText(keys.seen[1], 8, 32, 30), text.substr(15));
  EXPECT_EQ(Fields()[0], text);
  // Back in the form the arrow is still on the blue panel.
  EXPECT_EQ(RowText(keys.seen[2], 8, 32, 31), text.substr(0, 30) + "\x1a");
  EXPECT_EQ(AttrAt(keys.seen[2], 62, 8), 0x1c);
}

TEST_F(EntryEditorTest, NoFileNoEditor) {
  SetPhonebookFilePath(ShortString((dir / "missing" / "corv.fon").string()));
  const std::vector<std::string> fields = Fields();
  keys.Type("\rX\r\x1b");
  EditEntry(book);
  EXPECT_EQ(keys.reads, 0);
  EXPECT_EQ(screen.cells, before);
  EXPECT_EQ(Fields(), fields);
}

TEST_F(EntryEditorTest, AFailedWriteOnLeavingKeepsTheFileAndGoesOn) {
  keys.Type("\x1b");
  {
    FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.Active());
    EditEntry(book);
  }
  EXPECT_EQ(FileBytes(), original);
  EXPECT_EQ(screen.cells, before);  // the editor and the message are gone
}

}  // namespace
}  // namespace corvane

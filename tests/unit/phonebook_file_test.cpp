#include "phonebook/phonebook_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "screen/screen.h"
#include "support/fake_clock.h"
#include "support/file_size_limit.h"
#include "support/recording_console.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

constexpr size_t kRecord = 197;

class PhonebookFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-phonebook-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    file = dir / "corv.fon";
    SetPhonebookFilePath(ShortString(file.string()));
  }
  void TearDown() override {
    SetPhonebookFilePath("");
    fs::remove_all(dir);
  }

  std::string FileBytes() const {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  void WriteFile(const std::string& bytes) const { std::ofstream(file, std::ios::binary) << bytes; }
  // Every byte a different value from its neighbours, so a write in the
  // wrong place cannot go unnoticed.
  static std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    return bytes;
  }
  void WriteOneEntry(int n) {
    int handle = OpenPhonebookFile();
    ASSERT_GE(handle, 0);
    WriteEntryAt(handle, book, n);
    ClosePhonebookFile(handle);
  }

  fs::path dir;
  fs::path file;
  Phonebook book;
};

TEST_F(PhonebookFileTest, RecordLayoutInTheFile) {
  WriteFile(std::string(kPhonebookFileSize, '\0'));
  LoadPhonebook(book);
  PhonebookEntry& entry = book.Slot(2);
  const std::string sixty(60, 'D');
  entry.description.Set(ShortString(sixty));
  entry.hostname.Set("bbs.example.org 23");
  entry.lastOn.Set("06/15/00");
  entry.entryPassword.Set("secret");
  entry.entryLogin.Set("sysop");
  WriteOneEntry(2);

  const std::string record = FileBytes().substr(kRecord, kRecord);
  struct Case {
    size_t offset;
    std::string text;  // stored after its length byte, with no terminator
  };
  const Case cases[] = {
      {0, sixty}, {61, "bbs.example.org 23"}, {122, "06/15/00"}, {135, "secret"}, {166, "sysop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(static_cast<uint8_t>(record[c.offset]), c.text.size());
    EXPECT_EQ(record.substr(c.offset + 1, c.text.size()), c.text);
  }
  // 60 characters fill the description to the byte: the hostname's length
  // byte follows at once.
  EXPECT_EQ(static_cast<uint8_t>(record[61]), 18);

  // And back: a fresh load reads the same fields from the same places.
  book.entries.fill(PhonebookEntry{});
  LoadPhonebook(book);
  EXPECT_EQ(book.Slot(2).description.Get(), ShortString(sixty));
  EXPECT_EQ(book.Slot(2).entryPassword.Get(), "secret");
  EXPECT_EQ(book.Slot(2).entryLogin.Get(), "sysop");
  EXPECT_EQ(book.Slot(1).description.Get(), "");
}

TEST_F(PhonebookFileTest, FirstStartCreatesAPrivateFileOfEmptyRecords) {
  book.Slot(5).description.Set("left over in memory");
  const mode_t oldMask = umask(0);  // a lax umask must not widen the mode
  LoadPhonebook(book);
  umask(oldMask);

  EXPECT_EQ(FileBytes(), std::string(kPhonebookFileSize, '\0'));
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  for (int n = 1; n <= kPhonebookEntries; ++n) EXPECT_EQ(book.Slot(n).description.Get(), "") << n;
  EXPECT_EQ(PhonebookFilePath(), ShortString(file.string()));
}

// A short file says how short it is and stays as it was: the records past
// the cut are unknown, so none may be made up. A file that cannot be opened
// at all keeps the plain input/output error report.
TEST_F(PhonebookFileTest, AShortFileEndsTheProgramAndIsLeftAsItWas) {
  for (size_t size : {size_t{0}, size_t{1234}, size_t{kPhonebookFileSize - 1}}) {
    SCOPED_TRACE(size);
    const std::string original = Pattern(size);
    WriteFile(original);
    EXPECT_EXIT(LoadPhonebook(book), testing::ExitedWithCode(2),
                "corv.fon is " + std::to_string(size) + " bytes, expected at least 19700");
    EXPECT_EQ(FileBytes(), original);
  }

  SetPhonebookFilePath(ShortString((dir / "missing" / "corv.fon").string()));
  EXPECT_EXIT(LoadPhonebook(book), testing::ExitedWithCode(2), "missing/corv.fon: No such file");
}

// A file an editor has been through may have gained a line end: the 100
// records read the same, and what follows them stays.
TEST_F(PhonebookFileTest, ALineEndAfterTheRecordsChangesNothing) {
  const std::string records = Pattern(kPhonebookFileSize);
  for (const std::string end : {"", "\n", "\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(end));
    WriteFile(records + end);
    LoadPhonebook(book);
    EXPECT_EQ(std::memcmp(book.entries.data(), records.data(), kPhonebookFileSize), 0);
    book.Slot(100).entryLogin.Set("new");
    WriteOneEntry(100);
    const std::string after = FileBytes();
    ASSERT_EQ(after.size(), records.size() + end.size());
    EXPECT_EQ(after.substr(kPhonebookFileSize), end);
  }
}

TEST_F(PhonebookFileTest, ALongerFileKeepsItsTail) {
  const std::string original = Pattern(20000);
  WriteFile(original);
  LoadPhonebook(book);
  EXPECT_EQ(std::memcmp(book.entries.data(), original.data(), kPhonebookFileSize), 0);

  book.Slot(100).entryLogin.Set("new");
  WriteOneEntry(100);
  const std::string after = FileBytes();
  ASSERT_EQ(after.size(), 20000u);
  EXPECT_EQ(after.substr(kPhonebookFileSize), original.substr(kPhonebookFileSize));
}

TEST_F(PhonebookFileTest, AWriteTouchesOnlyItsOwnSlot) {
  const std::string original = Pattern(kPhonebookFileSize);
  WriteFile(original);
  LoadPhonebook(book);
  PhonebookEntry& entry = book.Slot(37);
  entry = PhonebookEntry{};
  entry.description.Set("Harbour BBS");
  WriteOneEntry(37);

  const std::string after = FileBytes();
  ASSERT_EQ(after.size(), original.size());
  const size_t first = 36 * kRecord;  // byte 7,092
  EXPECT_EQ(first, 7092u);
  EXPECT_EQ(after.substr(0, first), original.substr(0, first));
  EXPECT_EQ(after.substr(first, kRecord),
            std::string(reinterpret_cast<const char*>(&entry), kRecord));
  EXPECT_EQ(after.substr(first + kRecord), original.substr(first + kRecord));
}

TEST_F(PhonebookFileTest, AMissingFileIsNotOpenedForAWrite) {
  // The caller then makes no change; nothing is created either.
  EXPECT_EQ(OpenPhonebookFile(), -1);
  EXPECT_FALSE(fs::exists(file));
}

// A write that fails part way (a full disk) leaves the file as it was, record
// for record, and the program goes on after saying so.
TEST_F(PhonebookFileTest, AFailedWriteKeepsTheFileAndSaysSo) {
  const std::string original = Pattern(kPhonebookFileSize);
  WriteFile(original);
  LoadPhonebook(book);
  ResetScreen();
  ShownTextConsole console;
  InstallConsole(&console);
  FakeClock clock;
  const int handle = OpenPhonebookFile();
  ASSERT_GE(handle, 0);
  book.Slot(3).description.Set("changed");

  bool written = true;
  {
    FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.Active());
    written = WriteEntryAt(handle, book, 3);
  }
  ClosePhonebookFile(handle);
  InstallConsole(nullptr);

  EXPECT_FALSE(written);
  EXPECT_EQ(FileBytes(), original);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  EXPECT_NE(console.shown.find("Could not save corv.fon: File too large"), std::string::npos);
}

// Something other than a plain file under the name (a device, a pipe) is
// never swapped for a file.
TEST_F(PhonebookFileTest, OnlyAPlainFileIsReplaced) {
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  FakeClock clock;
  const int handle = OpenPhonebookFile();  // a pipe opened both ways does not block
  ASSERT_GE(handle, 0);
  EXPECT_FALSE(WriteEntryAt(handle, book, 1));
  ClosePhonebookFile(handle);
  EXPECT_TRUE(fs::is_fifo(file));
}

}  // namespace
}  // namespace corvane

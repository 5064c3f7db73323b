// Transfer file helpers: dates and day numbers, the write buffer, the lookup
// and the whole-file CRC.
#include "transfer/transfer_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "transfer/sender.h"

namespace corvane {
namespace {

class TransferFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-files-XXXXXX";
    dir = mkdtemp(pattern);
  }
  // Removes the temporary directory and all it holds, so every test gets a fresh, empty one.
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
  std::string Path(const char* name) { return dir + "/" + name; }
  std::string dir;
};

TEST(TransferDates, OctalDatesAndDayNumbers) {
  // 1 January 1980 is 315532800 seconds: octal 2263523000.
  EXPECT_EQ(DosTimeToOctal(PackFileTime(1980, 1, 1, 0, 0, 0)), "02263523000");
  // Eight seconds after the first value adds octal 10, turning the ending 000 into 010.
  EXPECT_EQ(DosTimeToOctal(PackFileTime(1980, 1, 1, 0, 0, 8)), "02263523010");
  // 2440588 is the Julian day number of the Unix epoch; the leap day lies 11016 days later, and
  // both convert back to the same dates.
  EXPECT_EQ(DateToDayNumber(1970, 1, 1), 2440588);
  EXPECT_EQ(DateToDayNumber(2000, 2, 29), 2451604);
  int32_t y, m, d;
  DayNumberToDate(2451604, y, m, d);
  EXPECT_EQ((std::vector<int32_t>{y, m, d}), (std::vector<int32_t>{2000, 2, 29}));
  DayNumberToDate(2440588, y, m, d);
  EXPECT_EQ((std::vector<int32_t>{y, m, d}), (std::vector<int32_t>{1970, 1, 1}));

  // 2026-12-13 17:00:08 UTC is 1797181208 seconds: octal 15307547430.
  uint32_t packed = OctalToDosTime("15307547430");
  int year, month, day, hour, minute, second;
  UnpackFileTime(packed, year, month, day, hour, minute, second);
  EXPECT_EQ((std::vector<int>{year, month, day, hour, minute, second}),
            (std::vector<int>{2026, 12, 13, 17, 0, 8}));
  // The packed value converts back to the same seconds, written with a leading 0.
  EXPECT_EQ(DosTimeToOctal(packed), "015307547430");
  // Odd seconds are lost in the packing.
  UnpackFileTime(OctalToDosTime("15307547431"), year, month, day, hour, minute, second);
  // The packed form keeps seconds in two-second steps, so second 9 comes back as 8.
  EXPECT_EQ(second, 8);
}

TEST(TransferDates, ZmodemDatesAreExactToTheSecond) {
  struct Case {
    int64_t seconds;
    const char* octal;
  } cases[] = {{0, "0"},
               {1, "01"},
               {315532800, "02263523000"},
               {1797181208, "015307547430"},
               {1797181209, "015307547431"},  // an odd second stays odd
               {int64_t{1} << 33, "0100000000000"}};
  for (const Case& c : cases) {
    // The seconds form keeps the odd second that the packed form drops; every value but 0 gets a
    // leading 0, and parsing accepts it either way.
    EXPECT_EQ(SecondsToOctal(c.seconds), c.octal) << c.seconds;
    EXPECT_EQ(OctalToSeconds(c.octal), c.seconds) << c.octal;
  }
  // Digits end the date; an endless run is cut, never wrapped.
  EXPECT_EQ(OctalToSeconds("17 0"), 15);
  // Forty sevens would far exceed 64 bits, yet the result stops at 2 to the 40th.
  EXPECT_EQ(OctalToSeconds(std::string(40, '7')), int64_t{1} << 40);
}

TEST(TransferDates, AnUploadOffersItsExactSecond) {
  uint8_t block[1024];
  int32_t length = BuildFileInfo("Odd.TXT", 5, 1797181209, block);
  // Twenty-two bytes: the name in lower case (7), a NUL (1), the size (1), a space (1) and the
  // octal seconds with a leading 0 (12).
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), static_cast<size_t>(length)),
            std::string("odd.txt\0"
                        "5 015307547431",
                        22));
}

TEST(TransferDates, TheEpochBeforeThePackedRange) {
  // The packed form starts in 1980; the day arithmetic itself still holds
  // at the epoch: 86399 seconds are still the first day.
  int32_t y, m, d;
  // 86399 / 86400 is 0 in integer division, so the day number is the epoch's own.
  DayNumberToDate(static_cast<int32_t>(86399 / 86400 + 2440588), y, m, d);
  EXPECT_EQ(d, 1);
}

TEST_F(TransferFilesTest, WritesGoOutInLargePieces) {
  TransferFile file;
  ASSERT_TRUE(CreateTransferFile(Path("out.bin"), file));
  std::vector<uint8_t> block(1024, 'z');
  struct stat info {};
  // The block that would fill the buffer sends what it holds first.
  const int perBuffer = kWriteBufferSize / 1024;
  // The block that would fill the buffer first writes out the perBuffer - 1 blocks already held
  // and is then kept itself; eight more writes leave 9 blocks, 9216 bytes, waiting until the close
  // writes them out.
  for (int i = 1; i <= perBuffer + 8; ++i) {
    ASSERT_TRUE(WriteBuffered(1024, block.data(), file));
    stat(Path("out.bin").c_str(), &info);
    if (i == perBuffer - 1) {
      EXPECT_EQ(info.st_size, 0);
    }
    if (i == perBuffer) {
      EXPECT_EQ(info.st_size, (perBuffer - 1) * 1024);
    }
  }
  EXPECT_EQ(WriteBufferFill(file), 9216);
  CloseTransferFile(file);
  stat(Path("out.bin").c_str(), &info);
  EXPECT_EQ(info.st_size, (perBuffer + 8) * 1024);
}

TEST_F(TransferFilesTest, LookupFindsOnlyNormalFilesAndSetsTimes) {
  std::FILE* f = std::fopen(Path("Report.TXT").c_str(), "w");
  std::fputs("hello", f);
  std::fclose(f);
  f = std::fopen(Path(".hidden").c_str(), "w");
  std::fclose(f);
  mkdir(Path("folder").c_str(), 0755);

  std::string name;
  int64_t size = 0;
  int64_t time = 0;
  // A name starting with a dot and a directory are both refused, although both exist.
  EXPECT_FALSE(GetFileInfo(Path(".hidden"), name, size, time));
  EXPECT_FALSE(GetFileInfo(Path("folder"), name, size, time));
  // The same wildcard name fails when the extra argument is true, yet with the default it finds
  // the file.
  EXPECT_FALSE(GetFileInfo(Path("R*"), name, size, time, true));
  ASSERT_TRUE(GetFileInfo(Path("R*"), name, size, time));
  EXPECT_EQ(name, "Report.TXT");
  EXPECT_EQ(size, 5);
  struct stat own {};
  stat(Path("Report.TXT").c_str(), &own);
  EXPECT_EQ(time, own.st_mtime);

  TransferFile file;
  ASSERT_TRUE(OpenExisting(Path("Report.TXT"), file));
  ASSERT_TRUE(SetFileTime(file, 1797181209));
  CloseTransferFile(file);
  struct stat info {};
  stat(Path("Report.TXT").c_str(), &info);
  EXPECT_EQ(info.st_mtime, 1797181209);  // UTC, whatever the zone
}

TEST_F(TransferFilesTest, KeptTimeSurvivesEveryWriteAndExactLookupSeesAll) {
  const int64_t date = 1797181208;
  auto modified = [&](const char* name) {
    struct stat info {};
    stat(Path(name).c_str(), &info);
    return info.st_mtime;
  };
  TransferFile file;
  ASSERT_TRUE(CreateNewTransferFile(Path(".part"), file));
  // The date is set as soon as the file is made, before any data is written.
  ASSERT_TRUE(KeepFileTime(file, date));
  EXPECT_EQ(modified(".part"), 1797181208);
  // Enough to go through the buffer to the file: the file is still dated
  // while open, as a killed program would leave it.
  std::vector<uint8_t> block(kWriteBufferSize, 'a');
  // A full buffer followed by 100 bytes forces an actual write to disk, which must not move the
  // kept date while the file is still open.
  ASSERT_TRUE(WriteBuffered(static_cast<int32_t>(block.size()), block.data(), file));
  ASSERT_TRUE(WriteBuffered(100, block.data(), file));
  struct stat info {};
  fstat(file.fd, &info);
  EXPECT_GT(info.st_size, 0);
  EXPECT_EQ(info.st_mtime, 1797181208);
  EXPECT_TRUE(CloseTransferFile(file));
  EXPECT_EQ(modified(".part"), 1797181208);

  // A name in use is never truncated by a new file.
  EXPECT_FALSE(CreateNewTransferFile(Path(".part"), file));
  mkdir(Path("folder").c_str(), 0755);
  symlink("/etc/passwd", Path("link").c_str());
  struct Case {
    const char* name;
    bool exists, regular;
  } cases[] = {{".part", true, true},
               {"folder", true, false},
               {"link", true, false},
               {"none", false, false},
               {"P*", false, false}};
  for (const Case& c : cases) {
    LocalEntry entry = LookUpExact(Path(c.name));
    EXPECT_EQ(entry.exists, c.exists) << c.name;
    EXPECT_EQ(entry.regular, c.regular) << c.name;
  }
  EXPECT_EQ(LookUpExact(Path(".part")).size, kWriteBufferSize + 100);
  EXPECT_EQ(LookUpExact(Path(".part")).modified, date);
}

TEST_F(TransferFilesTest, WholeFileCrc) {
  TransferFile file;
  ASSERT_TRUE(CreateTransferFile(Path("empty"), file));
  // An empty file gives all ones, the register's starting value, because FileCrc32 returns it
  // without the final complement; the caller applies ~ itself.
  EXPECT_EQ(FileCrc32(file), 0xFFFFFFFFu);
  CloseTransferFile(file);
  std::FILE* f = std::fopen(Path("check").c_str(), "w");
  std::fputs("123456789", f);
  std::fclose(f);
  ASSERT_TRUE(OpenForReading(Path("check"), file));
  EXPECT_EQ(~FileCrc32(file), 0xCBF43926u);  // the standard check value
  CloseTransferFile(file);
}

}  // namespace
}  // namespace corvane

/*
 * Checks TIniFile against real files in a TempDir, comparing both what its reads return and the
 * exact bytes its writes leave. The file need not exist: reads then give the caller's default, and
 * the first write creates it. A write reaches the disk at once through a temporary file and a
 * rename, and keeps the content it was not asked to change. Section and key names match without
 * regard to case. The typed reads and writes convert to and from the same stored text that
 * ReadString returns.
 */
#include "platform/inifile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/tempdir.h"

namespace quorin {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

TEST(IniFile, MissingFileGivesDefaultsAndIsNotCreatedByReads) {
  TempDir dir;
  TIniFile ini(dir.File("settings.ini"));
  EXPECT_EQ(ini.ReadString("Chart", "Font", "none"), "none");
  EXPECT_EQ(ini.ReadInteger("Chart", "MaxShown", 200), 200);
  EXPECT_TRUE(ini.ReadBool("Chart", "Fullname", true));
  EXPECT_FALSE(ini.SectionExists("Chart"));
  EXPECT_FALSE(ini.ValueExists("Chart", "Font"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("settings.ini")));
}

TEST(IniFile, ReadsWithTheProfileFileRules) {
  TempDir dir;
  // The text mixes CR LF, bare LF and bare CR line ends, and each must end a line: if the CR after
  // Empty= did not, the Blank line would become part of its value.
  WriteFileBytes(dir.File("a.ini"),
                 "; comment line\r\n"
                 "stray=before any section\r\n"
                 "[Chart]\r\n"
                 "  MaxShown  =   150   \r\n"
                 "Font=\"Arial\", 8, [], [clBlack]\n"
                 "Empty=\r"
                 "Blank= \r\n"
                 "noequals\r\n"
                 "maxshown=999\r\n"
                 "[ misc ]\r\n"
                 "Editor=vi  -x\r\n"
                 "[CHART]\r\n"
                 "Late=1\r\n");
  TIniFile ini(dir.File("a.ini"));
  struct Case {
    const char *section, *key, *expected;
  } cases[] = {
      {"chart", "MAXSHOWN", "150"},                          // case-insensitive, trimmed, first key wins
      {"Chart", "Font", "\"Arial\", 8, [], [clBlack]"},     // quotes are kept: no unquoting
      {"Chart", "Empty", ""},                                // exists: empty, not the default
      {"Chart", "Blank", ""},                                // one blank trims to empty
      {"Misc", "editor", "vi  -x"},                          // blanks inside stay
      {"Chart", "Late", "dflt"},                             // a later duplicate section is not read
      {"Chart", "noequals", "dflt"},                         // a line without "=" is no key
      {"Global", "stray", "dflt"},                           // lines before the first section belong nowhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.expected);
  }
  EXPECT_TRUE(ini.ValueExists("CHART", "empty"));
  // Names come back in file order with their stored spelling. The repeated maxshown and the line
  // without = are left out.
  EXPECT_EQ(ini.ReadSection("chart"), (std::vector<std::string>{"MaxShown", "Font", "Empty", "Blank"}));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Chart", "misc"}));
}

TEST(IniFile, WritesCrLfLinesAndKeepsWhatItDoesNotUnderstand) {
  TempDir dir;
  std::string path = dir.File("w.ini");
  // The input has bare LF ends, so the expected bytes also show that a write turns untouched lines
  // to CR LF.
  WriteFileBytes(path, "; keep me\n[Chart]\nMaxShown=5\n\n[Misc]\nEditor=vi\n");
  TIniFile ini(path);
  ini.WriteInteger("chart", "maxshown", 200);  // replaced in place, stored spelling kept
  ini.WriteBool("Chart", "Fullname", true);    // new key: after the section's last line, before the blank
  ini.WriteString("Update", "Messages", "");   // new section at the end
  EXPECT_EQ(ReadFileBytes(path),
            "; keep me\r\n[Chart]\r\nMaxShown=200\r\nFullname=1\r\n\r\n[Misc]\r\nEditor=vi\r\n"
            "[Update]\r\nMessages=\r\n");
  EXPECT_EQ(ini.ReadString("Update", "Messages", "x"), "");
}

TEST(IniFile, ValueWithLineBreaksStaysOnOneLine) {
  TempDir dir;
  TIniFile ini(dir.File("w.ini"));
  // CR and LF each become one blank, so the pair leaves two and the later LF one. Without that,
  // the value would add a section B when the file is read again.
  ini.WriteString("A", "Key", "one\r\n[B]\nInjected=1");
  EXPECT_EQ(ReadFileBytes(dir.File("w.ini")), "[A]\r\nKey=one  [B] Injected=1\r\n");
  EXPECT_FALSE(ini.SectionExists("B"));
  // An = in a key or a ] in a section name could be read as the end of the name, so the write
  // throws instead of altering the text as it does for a value.
  EXPECT_THROW(ini.WriteString("A", "K=ey", "x"), EIniFileError);
  EXPECT_THROW(ini.WriteString("A]", "Key", "x"), EIniFileError);
}

TEST(IniFile, EachWriteReplacesTheFileThroughARename) {
  TempDir dir;
  std::string path = dir.File("r.ini");
  TIniFile ini(path);
  ini.WriteString("S", "K", "old");
  // A second name for the old file: an in-place rewrite would change it too.
  ASSERT_EQ(::link(path.c_str(), dir.File("old-link").c_str()), 0);
  ini.WriteString("S", "K", "new");
  EXPECT_EQ(ReadFileBytes(dir.File("old-link")), "[S]\r\nK=old\r\n");
  EXPECT_EQ(ReadFileBytes(path), "[S]\r\nK=new\r\n");
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++files;
  EXPECT_EQ(files, 2);  // no temporary file left behind
}

// A write of an earlier run that was cut short left a torn temporary file: the next write
// takes it over, and the settings read back whole.
TEST(IniFile, TheNextWriteTakesOverATemporaryFileLeftByAKilledWriter) {
  TempDir dir;
  const std::string path = dir.File("settings.ini");
  WriteFileBytes(path, "[S]\r\nK=old\r\n");
  // The leftover is longer than the new contents, so writing over it without truncating would
  // leave its tail behind; the byte comparison below would catch that.
  WriteFileBytes(path + ".writing", "[S]\r\nK=torn, and the rest of a much longer file that was never finished");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("S", "K", ""), "old");  // the leftover is never read
  ini.WriteString("S", "L", "new");
  EXPECT_EQ(ReadFileBytes(path), "[S]\r\nK=old\r\nL=new\r\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".writing"));
}

TEST(IniFile, WriteIntoMissingFolderThrowsAndLeavesNothing) {
  TempDir dir;
  TIniFile ini(dir.File("missing/x.ini"));
  EXPECT_THROW(ini.WriteString("S", "K", "v"), EIniFileError);
  // A value whose write failed must not be kept in memory and served by a later read.
  EXPECT_EQ(ini.ReadString("S", "K", "dflt"), "dflt");
}

TEST(IniFile, TwoObjectsOnOneFileSeeEachOthersWrites) {
  TempDir dir;
  TIniFile a(dir.File("s.ini")), b(dir.File("s.ini"));
  EXPECT_EQ(b.ReadString("S", "K", "none"), "none");
  a.WriteString("S", "K", "one");
  EXPECT_EQ(b.ReadString("S", "K", "none"), "one");
  // Here b has to add its key to what a wrote; writing back an older view of the file would lose
  // K.
  b.WriteString("S", "L", "two");
  EXPECT_EQ(a.ReadString("S", "K", ""), "one");
  EXPECT_EQ(a.ReadString("S", "L", ""), "two");
  std::filesystem::remove(dir.File("s.ini"));
  EXPECT_EQ(a.ReadString("S", "K", "gone"), "gone");
}

TEST(IniFile, TypedReadsTakeTheDefaultForTextsThatDoNotConvert) {
  // Each stored text is read three ways, and the defaults 7, true and -1.5 are expected where it
  // does not convert. Integers accept $ and 0x hex as 32 bits, so $FFFFFFFF is -1, while
  // 2147483648 is one past the top of the range and gives 7. The float read takes that number, but
  // no hex and no inf. In this table only the text 0 makes the bool false.
  struct Case {
    const char* stored;
    int asInteger;     // default 7
    bool asBool;       // default true
    double asFloat;    // default -1.5
  } cases[] = {
      {"12", 12, true, 12},
      {" -5 ", -5, true, -5},
      {"0", 0, false, 0},
      {"2", 2, true, 2},
      {"$1F", 31, true, -1.5},
      {"0x10", 16, true, -1.5},
      {"$FFFFFFFF", -1, true, -1.5},
      {"2147483647", 2147483647, true, 2147483647.0},
      {"-2147483648", -2147483647 - 1, true, -2147483648.0},
      {"2147483648", 7, true, 2147483648.0},
      {"0.946", 7, true, 0.946},
      {"1,5", 7, true, -1.5},  // a decimal comma is no number here
      {"1e3", 7, true, 1000},
      {"yes", 7, true, -1.5},
      {"", 7, true, -1.5},
      {"inf", 7, true, -1.5},
  };
  TempDir dir;
  TIniFile ini(dir.File("t.ini"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ini.WriteString("T", "V", c.stored);
    EXPECT_EQ(ini.ReadInteger("T", "V", 7), c.asInteger);
    EXPECT_EQ(ini.ReadBool("T", "V", true), c.asBool);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("T", "V", -1.5), c.asFloat);
  }
}

TEST(IniFile, DatesAreYearMonthDayText) {
  // Dates are day counts from 1899-12-30, so 2 is 1900-01-01 and negative counts lie before the
  // start. The text has no time of day: 45644.75 is stored as 2024-12-18 and reads back as 45644.
  struct Case {
    double date;
    const char* text;
  } cases[] = {{0, "1899-12-30"}, {2, "1900-01-01"}, {-1, "1899-12-29"}, {36585, "2000-02-29"},
               {45644.75, "2024-12-18"}};
  TempDir dir;
  TIniFile ini(dir.File("d.ini"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ini.WriteDate("D", "V", c.date);
    EXPECT_EQ(ini.ReadString("D", "V", ""), c.text);
    EXPECT_DOUBLE_EQ(ini.ReadDate("D", "V", 99), static_cast<double>(static_cast<long>(c.date)));
  }
  for (const char* bad : {"2023-02-29", "2024-13-01", "24-01-01", "2024/01/01", "2024-01-01x", ""}) {
    SCOPED_TRACE(bad);
    ini.WriteString("D", "V", bad);
    EXPECT_DOUBLE_EQ(ini.ReadDate("D", "V", 99), 99);
  }
  EXPECT_EQ(ini.ReadString("D", "V", "x"), "");
}

TEST(IniFile, EraseSectionAndDeleteKey) {
  TempDir dir;
  std::string path = dir.File("e.ini");
  WriteFileBytes(path, "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
  TIniFile ini(path);
  ini.DeleteKey("a", "X");
  ini.DeleteKey("a", "missing");
  EXPECT_EQ(ReadFileBytes(path), "[A]\r\ny=2\r\n[B]\r\nz=3\r\n");
  ini.EraseSection("A");
  EXPECT_EQ(ReadFileBytes(path), "[B]\r\nz=3\r\n");
}

TEST(IniFile, FloatsKeepTheDecimalPointUnderADecimalCommaLocale) {
  TempDir dir;
  TIniFile ini(dir.File("f.ini"));
  // setlocale gives null for a locale that is not installed. Under this one printf and strtod use
  // a decimal comma, so converting through them would write 0,946.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the locale de_DE.UTF-8 is needed (localedef)";
  ini.WriteFloat("F", "V", 0.946);
  ini.WriteFloat("F", "W", -1234.125);
  double v = ini.ReadFloat("F", "V", 0), w = ini.ReadFloat("F", "W", 0);
  // The locale belongs to the whole process, so it is put back after the reads and before the
  // checks.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(ReadFileBytes(dir.File("f.ini")), "[F]\r\nV=0.946\r\nW=-1234.125\r\n");
  EXPECT_DOUBLE_EQ(v, 0.946);
  EXPECT_DOUBLE_EQ(w, -1234.125);
}

}  // namespace
}  // namespace quorin

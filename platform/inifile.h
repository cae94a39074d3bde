// An ini file with the rules of the Windows profile-file functions, which the stored settings
// files were written by:
// - sections and keys are matched without regard to (ASCII) letter case; the first of
//   duplicate sections or keys wins;
// - names and values are trimmed of blanks and control characters; there is no quoting and
//   no escaping, so a value keeps any quotes it was written with;
// - a key that exists reads its value even when that value is empty ("Key=" gives "");
// - every write goes to disk at once (a temporary file renamed over the old one), lines
//   end with CR LF, and lines the class does not understand (comments, stray text) survive.
// The file is read again whenever it changed on disk since this object last saw it, so two
// objects on one file (or an outside edit) see each other's writes, as the profile API does.
#pragma once

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

class EIniFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TIniFile {
 public:
  explicit TIniFile(std::string fileName);
  virtual ~TIniFile() = default;
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::string& FileName() const { return fileName_; }

  // Every typed operation below goes through these two.
  virtual std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  // Throws EIniFileError when the file cannot be written. Line breaks in the value would
  // start new lines in the file, so they are written as blanks.
  virtual void WriteString(std::string_view section, std::string_view key, std::string_view value);

  // Decimal (or "$"/"0x" hexadecimal) 32-bit integers; anything else gives the default.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  void WriteInteger(std::string_view section, std::string_view key, int value);
  // "1"/"0"; any non-zero integer is true, a value that is no integer gives the default.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  void WriteBool(std::string_view section, std::string_view key, bool value);
  // "." as the decimal separator whatever the locale; up to 15 significant digits written.
  double ReadFloat(std::string_view section, std::string_view key, double defaultValue) const;
  void WriteFloat(std::string_view section, std::string_view key, double value);
  // Dates as "yyyy-mm-dd", held as days since 1899-12-30; the time of day is not stored.
  double ReadDate(std::string_view section, std::string_view key, double defaultValue) const;
  void WriteDate(std::string_view section, std::string_view key, double value);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // The keys of a section in file order (first spelling of each).
  std::vector<std::string> ReadSection(std::string_view section) const;
  std::vector<std::string> ReadSections() const;
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

 private:
  struct FileStamp {
    bool exists = false;
    std::int64_t size = 0, mtimeNs = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
  };
  // Lines as read (without their line ends).
  void Refresh() const;
  void Save();
  // Index of the section header line, or -1.
  int FindSection(std::string_view section) const;
  // Index of the key's line within the section that starts at header, or -1.
  int FindKey(int header, std::string_view key) const;
  // One past the section's last line (the next header or the end).
  int SectionEnd(int header) const;

  std::string fileName_;
  mutable std::mutex mutex_;
  mutable std::vector<std::string> lines_;
  mutable FileStamp stamp_;
  mutable bool loaded_ = false;
};

// The date text helpers the class uses, for callers that store dates in other texts.
std::string IniDateToText(double date);
// False when the text is no valid "yyyy-mm-dd" date.
bool IniTextToDate(std::string_view text, double& date);

}  // namespace quorin

// Source lists: ordered lists of sources, each with an integer and a name whose meaning
// belongs to the owner (the streamer's and fetcher's sources, the charts and operations open
// at shutdown). Stored one entry a line as three "&...$" fields: the "LOC" text, the value,
// the name (&LOC104$&1$&Tech$).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "market_data/sources.h"

namespace quorin {

class TSourceList {
 public:
  TSourceList() = default;
  virtual ~TSourceList() { Clear(); }
  TSourceList(const TSourceList&) = default;
  TSourceList& operator=(const TSourceList&) = default;

  void Clear();
  // Appends the entry and returns its position; with AllowDuplicates clear, an address already
  // present returns that entry's position and changes nothing.
  virtual int Add(const TSourceAddress& address, std::int32_t value, std::string_view name);
  // Throws std::out_of_range for a position outside the list.
  virtual void Delete(int position);
  // Deletes the first entry with the address (through Delete); nothing when absent.
  void Remove(const TSourceAddress& address);
  int IndexOf(const TSourceAddress& address) const;

  // Throw std::out_of_range for a position outside the list.
  const TSourceAddress& GetAddress(int position) const;
  std::int32_t GetValue(int position) const;
  const std::string& GetName(int position) const;

  // Replaces the file with one line per entry (no file for an empty list). A line break in a
  // name is written as a blank, since it would split the entry.
  void SaveToFile(const std::string& path) const;
  // Appends the file's entries through Add (the list is not cleared); names come back in upper
  // case. A value that is no integer raises EConvertError; the entries before it stay.
  void LoadFromFile(const std::string& path);

  std::vector<TSourceAddress> Addresses;
  std::vector<std::int32_t> Values;
  std::vector<std::string> Names;
  std::int32_t Count = 0;
  bool AllowDuplicates = true;
};

// One line of the file.
std::string SourceListLine(const TSourceAddress& address, std::int32_t value, std::string_view name);

}  // namespace quorin

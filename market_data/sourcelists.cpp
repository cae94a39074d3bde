/*
 * Keeps an ordered list of addresses in three parallel vectors and stores it as a text file.
 * Position i in each vector belongs to the same entry and Count must equal their size, so changes
 * belong in Add, Delete and Clear rather than in the public fields. Loading feeds each line
 * through the virtual Add, so the duplicate rule and any override apply to stored entries too.
 */
#include "market_data/sourcelists.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace quorin {

namespace {

void CheckPosition(int position, int count) {
  if (position < 0 || position >= count)
    throw std::out_of_range("source list position " + std::to_string(position) + " out of range (count " +
                            std::to_string(count) + ")");
}

// The line writer turns "&amp;" into "&", as the program's line files always have.
std::string UnescapeAmp(std::string line) {
  // The search restarts at the front after each replacement, so nested escapes collapse fully:
  // "&amp;amp;" becomes "&amp;" and then "&". It ends because each pass shortens the line by four
  // characters.
  for (std::size_t at; (at = line.find("&amp;")) != std::string::npos;) line.replace(at, 5, "&");
  return line;
}

}  // namespace

void TSourceList::Clear() {
  Addresses.clear();
  Values.clear();
  Names.clear();
  Count = 0;
}

int TSourceList::Add(const TSourceAddress& address, std::int32_t value, std::string_view name) {
  if (!AllowDuplicates) {
    const int existing = IndexOf(address);
    if (existing >= 0) return existing;
  }
  Addresses.push_back(address);
  Values.push_back(value);
  Names.emplace_back(name);
  // The old count is the new entry's position: with 3 entries it returns 3 and Count becomes 4.
  return Count++;
}

void TSourceList::Delete(int position) {
  CheckPosition(position, Count);
  // Later entries move down by one, so positions held by callers go stale.
  Addresses.erase(Addresses.begin() + position);
  Values.erase(Values.begin() + position);
  Names.erase(Names.begin() + position);
  --Count;
}

void TSourceList::Remove(const TSourceAddress& address) {
  const int position = IndexOf(address);
  if (position >= 0) Delete(position);
}

int TSourceList::IndexOf(const TSourceAddress& address) const {
  for (int i = 0; i < Count; ++i)
    if (SameSource(Addresses[static_cast<std::size_t>(i)], address)) return i;
  return -1;
}

// The reference points into the vector and lasts only until the list is next changed.
const TSourceAddress& TSourceList::GetAddress(int position) const {
  CheckPosition(position, Count);
  return Addresses[static_cast<std::size_t>(position)];
}

std::int32_t TSourceList::GetValue(int position) const {
  CheckPosition(position, Count);
  return Values[static_cast<std::size_t>(position)];
}

const std::string& TSourceList::GetName(int position) const {
  CheckPosition(position, Count);
  return Names[static_cast<std::size_t>(position)];
}

std::string SourceListLine(const TSourceAddress& address, std::int32_t value, std::string_view name) {
  std::string safeName(name);
  std::replace(safeName.begin(), safeName.end(), '\r', ' ');
  std::replace(safeName.begin(), safeName.end(), '\n', ' ');
  return UnescapeAmp(Field(SourceToText(address)) + Field(IntToStr(value)) + Field(safeName));
}

void TSourceList::SaveToFile(const std::string& path) const {
  if (Count == 0) {
    DeleteFileAt(path);
    return;
  }
  TStringList lines;
  lines.reserve(static_cast<std::size_t>(Count));
  for (int i = 0; i < Count; ++i) {
    const auto p = static_cast<std::size_t>(i);
    lines.push_back(SourceListLine(Addresses[p], Values[p], Names[p]));
  }
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // A bare file name has no folder part, so there is nothing to create.
  if (!folder.empty()) ForceDirectories(folder);
  SaveLines(path, lines);
}

void TSourceList::LoadFromFile(const std::string& path) {
  if (!FileExists(path)) return;
  for (const std::string& line : LoadLines(path)) {
    // Text without the LOC prefix gives a cleared address that still goes to Add; a malformed LOC
    // text throws and ends the load, as a bad value does.
    const TSourceAddress address = TextToSource(FieldText(line, 0));
    const int value = StrToInt(FieldText(line, 1));
    Add(address, value, FieldText(line, 2));
  }
}

}  // namespace quorin

// Shared by the fuzz targets: the input as text, and a scratch folder of the process for the
// readers that read files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::fuzz {

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The lines of the input, without their line breaks.
std::vector<std::string_view> Lines(std::string_view text);

// A folder of this process, created at the first call and removed at exit.
const std::string& ScratchFolder();
// Writes bytes to a file in the scratch folder and returns its path.
std::string ScratchFile(const std::string& name, std::string_view bytes);

}  // namespace quorin::fuzz

#include "market_data/croutines.h"

#include <stdexcept>

namespace quorin::fuzz {

// Runs a reader, letting through only the failures its callers are told to expect (a
// conversion error, a runtime error such as a format, stream or math error). Anything else,
// a logic error included, escapes and counts as a finding.
template <class F>
void Expected(F&& reader) {
  try {
    reader();
  } catch (const EConvertError&) {
  } catch (const std::runtime_error&) {
  }
}

}  // namespace quorin::fuzz

/*
 * Splits input text into lines and writes input bytes to files in a temporary folder, which is
 * created on first use, shared by the whole process and removed at normal exit.
 */
#include "fuzz/fuzz_common.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace quorin::fuzz {

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The <= yields a last line even when it is empty: "a\n" gives "a" and "", and empty text gives
  // one empty line. The views point into text, which must outlive them.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

namespace {
std::string MakeFolder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quorin-fuzz-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  // Static because the captureless exit handler needs it, and constructed before atexit so that it
  // is destroyed only after the handler runs.
  static std::string removeAtExit;
  removeAtExit = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(removeAtExit, ec);
  });
  return tmpl + "/";
}
}  // namespace

const std::string& ScratchFolder() {
  static const std::string folder = MakeFolder();
  return folder;
}

std::string ScratchFile(const std::string& name, std::string_view bytes) {
  const std::string path = ScratchFolder() + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

}  // namespace quorin::fuzz

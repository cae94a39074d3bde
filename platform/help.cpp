/*
 * Maps a topic name to an HTML file under the program root and passes it to the installed viewer.
 * Resolving works first on the text (anchor, separators, steps, extension) and then on the disk,
 * where links are followed to check the real location. ShowHelpTopic takes a snapshot of the root
 * and the opener, resolves, and then either opens the file or reports the reason in a message box.
 * The root and the opener share one mutex.
 */
#include "platform/help.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/dialogs.h"

namespace quorin {

namespace {

std::mutex gMutex;
std::string gRoot;
THelpOpener gOpener;

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Folds only A-Z, so the outcome does not depend on the process locale; bytes above 127 must match
// exactly.
bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool EndsWithAscii(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && SameAscii(s.substr(s.size() - tail.size()), tail);
}

// True when path is folder or lies below it (both absolute and normal).
bool LiesBelow(const std::filesystem::path& path, const std::filesystem::path& folder) {
  // Compares whole path components, not characters: "/r/Bin/html2/a.htm" is not below
  // "/r/Bin/html", because "html2" differs from "html".
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // the trailing separator of a folder
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

void SetHelpRoot(const std::string& root) {
  std::lock_guard lock(gMutex);
  gRoot = root;
}

void SetHelpOpener(THelpOpener opener) {
  std::lock_guard lock(gMutex);
  gOpener = std::move(opener);
}

bool ResolveHelpTopic(const std::string& root, std::string_view topic, THelpTarget& target, std::string* error) {
  namespace fs = std::filesystem;
  std::string quoted = "help topic \"" + std::string(topic) + "\"";
  if (root.empty()) return Fail(error, "no program root for the " + quoted);
  std::string path(topic);
  std::string anchor;
  // Splits at the first "#": "html\0descr.htm#top" leaves the path "html\0descr.htm" and the
  // anchor "top". A later "#" stays part of the anchor.
  if (std::size_t hash = path.find('#'); hash != std::string::npos) {
    anchor = path.substr(hash + 1);
    path.erase(hash);
  }
  // Has to come before the checks below, which look only for "/": a leading backslash is then
  // refused as absolute, and a "..\" step is recognised.
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.find('\0') != std::string::npos || path.find(':') != std::string::npos)
    return Fail(error, quoted + " is no relative path");
  if (path.empty() || path.front() == '/') return Fail(error, quoted + " is no relative path");

  // Split into steps; the first must be the html folder and none may climb.
  std::vector<std::string> steps;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string step = path.substr(start, end - start);
    if (step == "..") return Fail(error, quoted + " leaves the help folder");
    // Empty and "." steps are dropped, so "html//./a.htm" gives the two steps "html" and "a.htm".
    if (!step.empty() && step != ".") steps.push_back(step);
    start = end + 1;
  }
  if (steps.size() < 2 || !SameAscii(steps.front(), "html"))
    return Fail(error, quoted + " is not in the help folder");
  if (!EndsWithAscii(steps.back(), ".htm") && !EndsWithAscii(steps.back(), ".html"))
    return Fail(error, quoted + " is no HTML file");

  fs::path folder = fs::path(root) / "Bin" / "html";
  fs::path file = folder;
  // Starts at 1 because folder already ends in "html". A topic written "HTML/a.htm" thus finds the
  // lower-case folder even where file names are case-sensitive; the later steps keep their
  // spelling.
  for (std::size_t i = 1; i < steps.size(); ++i) file /= steps[i];
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return Fail(error, quoted + ": no file " + file.string());
  // Both sides are made canonical, so a program root that is itself reached through a link still
  // compares equal.
  fs::path realFolder = fs::canonical(folder, ec);
  if (ec) return Fail(error, quoted + ": no help folder " + folder.string());
  fs::path realFile = fs::canonical(file, ec);
  if (ec || !LiesBelow(realFile, realFolder)) return Fail(error, quoted + " leaves the help folder");
  // The target is written only on success and holds the path as built, not the link-resolved one.
  target.File = file.string();
  target.Anchor = anchor;
  return true;
}

std::string HelpFailureText(std::string_view topic, const std::string& reason) {
  return "The help topic " + std::string(topic) + " cannot be opened (" + reason + ").";
}

bool ShowHelpTopic(std::string_view topic, std::string* error) {
  std::string root;
  THelpOpener opener;
  {
    // Copies are taken so that the lock is free while the viewer or the message box runs; either
    // may take long or set a new root or opener.
    std::lock_guard lock(gMutex);
    root = gRoot;
    opener = gOpener;
  }
  THelpTarget target;
  std::string reason;
  bool found = ResolveHelpTopic(root, topic, target, &reason);
  if (found && !opener) {
    found = false;
    reason = "no help viewer for \"" + std::string(topic) + "\"";
  }
  if (!found) {
    // Every help button and F1 key comes through here: the user always learns why nothing opened.
    Dialogs().MessageBox(HelpFailureText(topic, reason), "Help", mbOK);
    return Fail(error, reason);
  }
  opener(target);
  return true;
}

}  // namespace quorin

// The help service: a help topic is a path below the program's Bin/html/ folder, as the
// windows name them ("html/0main.htm", "html\0descr.htm", optionally with "#anchor"). The
// service finds the HTML file and hands it to the opener that the shell installs (its help
// viewer); the logic never shows anything itself.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quorin {

struct THelpTarget {
  std::string File;    // full path of the HTML file
  std::string Anchor;  // text after "#", without it; "" when none
};

using THelpOpener = std::function<void(const THelpTarget& target)>;

// The program root (the folder that holds Bin/), set once by the shell.
void SetHelpRoot(const std::string& root);
// The shell's viewer; an empty function removes it.
void SetHelpOpener(THelpOpener opener);

// Finds the topic's file under <root>/Bin/html/. Refused (false, error says why): an empty
// or absolute topic, one that does not begin with the html folder, any ".." step, a name
// that is not .htm or .html, a file that does not exist, and a file whose real place (after
// symbolic links) lies outside Bin/html.
bool ResolveHelpTopic(const std::string& root, std::string_view topic, THelpTarget& target,
                      std::string* error = nullptr);

// Resolves the topic against the root set and hands it to the opener. When it is refused or no
// opener is installed, the user is told (HelpFailureText, through Dialogs().MessageBox with the
// caption "Help" and an OK button) and the result is false with error set to the reason.
bool ShowHelpTopic(std::string_view topic, std::string* error = nullptr);
// The message shown for a topic that cannot be opened.
std::string HelpFailureText(std::string_view topic, const std::string& reason);

}  // namespace quorin

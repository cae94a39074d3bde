// The about box's and the idea-submit window's decisions without Qt: the caption text, the
// program update through the launcher, and the forum post with its form-encoded body.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quorin {

// ---- about box ----
inline constexpr const char* ProgramTitle = "Quorin";
inline constexpr const char* ProgramVersion = "1.0";
// The caption bar's text: "Quorin 1.0".
std::string AboutCaptionText();
// The update button shows only while the program does not update itself.
bool UpdateButtonVisible();

// Starts a program with its arguments, detached; false when it could not be started.
using TProgramStarter = std::function<bool(const std::string& path, const std::vector<std::string>& args)>;
// Replaces the starter (tests); an empty function brings back the default (posix_spawn).
void SetProgramStarter(TProgramStarter starter);

enum class TUpdateStart { Declined, Started, NoLauncher, StartFailed };
inline constexpr const char* UpdateQuestionCaption = "Program Update";
inline constexpr const char* UpdateQuestionText =
    "This restarts the program and updates all files to the newest version";
inline constexpr const char* UpdateNoLauncherText = "Program Update: the update program was not found";
inline constexpr const char* UpdateStartFailedText = "Program Update: the update program could not be started";
// Asks the connection dialog's question; on "Restart and Update" starts the launcher (the
// program's own Paths.Launcher, which must be a regular, executable file) with "updch".
// Started means the caller ends the program; a missing launcher or a failed start sets
// StatusText and the program runs on.
TUpdateStart StartProgramUpdate();

// ---- idea submit ----
struct TForumChoice {
  const char* Name;     // the radio button
  const char* Caption;
  int Forum;            // its tag
};
extern const TForumChoice ForumChoices[4];

inline constexpr const char* ForumUserAgent = "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)";
inline constexpr const char* ForumContentType = "application/x-www-form-urlencoded";
inline constexpr const char* ForumSuccessText = "Forum Submit Successful";

// Submit is possible once a forum is chosen and both title and text hold something.
bool ForumSubmitEnabled(int forumNumber, const std::string& title, const std::string& text);
// http://<ServiceHosts.Forum>/forum/post.php?forumID=n&amp;topicID=0&amp;postID=0&amp;replyTO=0;
// "" when the host setting is empty or bad.
std::string ForumPostUrl(int forumNumber);
// The form body; title and text are encoded, the memo's lines joined by CR LF.
std::string ForumPostBody(const std::string& title, const std::vector<std::string>& lines);
// The forum's index page ("" without a host).
std::string ForumIndexUrl();

enum class TForumPostResult { Posted, NotAccepted, Failed };
struct TForumPostOutcome {
  TForumPostResult Result = TForumPostResult::Failed;
  std::string Error;  // why the post failed (Failed only)
};
// Posts; Posted when the answer contains "Thank you" (StatusText then says so). An empty host
// fails like a connection that could not be made.
TForumPostOutcome PostForumMessage(int forumNumber, const std::string& title, const std::vector<std::string>& lines);

}  // namespace quorin

namespace quorin {

// ---- splash ----
inline constexpr const char* EditionText = "Omvel";
// What one tick of the splash's 5 ms timer shows; it takes the status text and the progress.
struct TSplashStep {
  bool HasInfo = false;
  std::string Info;
  int Progress = -1;      // -1: the bar stays
  bool HandOver = false;  // ProgramReady: stop the timer, hide, show the main window
};
TSplashStep TakeSplashStep();

}  // namespace quorin

/*
 * Carries out the program update, the forum post and the splash's polling, and reports through
 * result values and the shared StatusText. The update runs from the question through the launcher
 * check to the start, and each stage can end it with its own result. A post builds its address and
 * body with the helpers, then judges the answer first by HTTP status and then by the page's text.
 * The splash empties the shared status and progress slots on each tick, so a value is shown once.
 */
#include "shell/aboutlogic.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "market_data/connection.h"
#include "market_data/dataevents.h"
#include "market_data/historysources.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "platform/http.h"

extern char** environ;

namespace quorin {

std::string AboutCaptionText() { return std::string(ProgramTitle) + " " + ProgramVersion; }

bool UpdateButtonVisible() { return !UpdateAutomatic; }

namespace {

bool SpawnDetached(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> argvText{path};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of argvText, so that vector must be complete before this
  // loop and must live until posix_spawn returns. Adding to it later could move the strings and
  // leave argv dangling.
  for (std::string& a : argvText) argv.push_back(a.data());
  // posix_spawn finds the end of the argument list by this null pointer.
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The launcher outlives us: it waits for this process to end before it replaces files.
  return posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

TProgramStarter& Starter() {
  // A local static is built on first use, so a starter can be set at any point of program start.
  static TProgramStarter starter;
  return starter;
}

bool LauncherUsable(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  // The regular-file test is needed beside X_OK because a directory can pass the access check too.
  return S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

void SetProgramStarter(TProgramStarter starter) { Starter() = std::move(starter); }

TUpdateStart StartProgramUpdate() {
  if (!conform().AskQuestion(UpdateQuestionCaption, UpdateQuestionText, "Restart and Update", "No"))
    return TUpdateStart::Declined;
  // Only the installed launcher is started, never a file the update may have left behind.
  if (!LauncherUsable(Paths.Launcher)) {
    StatusText.Set(UpdateNoLauncherText);
    return TUpdateStart::NoLauncher;
  }
  const std::vector<std::string> args{"updch"};
  // An empty std::function tests false; calling it would throw, so the default start is used
  // instead.
  const bool started = Starter() ? Starter()(Paths.Launcher, args) : SpawnDetached(Paths.Launcher, args);
  if (!started) {
    StatusText.Set(UpdateStartFailedText);
    return TUpdateStart::StartFailed;
  }
  return TUpdateStart::Started;
}

const TForumChoice ForumChoices[4] = {
    {"capfeature", "What about adding a function to...", 7},
    {"capproblem", "This doesn't work!", 8},
    {"caphowto", "How can I...", 6},
    {"capbetter", "By changing that live would be better...", 9},
};

bool ForumSubmitEnabled(int forumNumber, const std::string& title, const std::string& text) {
  return forumNumber != -1 && !title.empty() && !text.empty();
}

std::string ForumPostUrl(int forumNumber) {
  return ServiceUrl(ServiceHosts.Forum, "/forum/post.php?forumID=" + std::to_string(forumNumber) +
                                            "&amp;topicID=0&amp;postID=0&amp;replyTO=0");
}

std::string ForumIndexUrl() { return ServiceUrl(ServiceHosts.Forum, "/forum/index.php"); }

std::string ForumPostBody(const std::string& title, const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The break goes before every line but the first: lines a and b give a, CR LF, b, with no
    // break at the end.
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  // Title and text are encoded separately, so an "&" or "=" typed by the user cannot start a new
  // form field.
  return "topicTitle=" + UrlEncode(title) + "&authUser=&authPass=&smiley=0&posted=Send&text=" + UrlEncode(text);
}

TForumPostOutcome PostForumMessage(int forumNumber, const std::string& title, const std::vector<std::string>& lines) {
  // The outcome begins as Failed, so the early returns below only need to fill in Error.
  TForumPostOutcome outcome;
  THttpRequest request;
  request.Method = "POST";
  request.Url = ForumPostUrl(forumNumber);
  if (request.Url.empty()) {
    outcome.Error = "Could not connect to the forum: no forum server is set";
    return outcome;
  }
  request.Body = ForumPostBody(title, lines);
  request.ContentType = ForumContentType;
  request.UserAgent = ForumUserAgent;
  const THttpResponse response = HttpExecute(request);
  if (!response.Ok()) {
    // The request's own error text goes first; without one the status number is given, such as
    // "HTTP error 404".
    outcome.Error = !response.Error.empty() ? response.Error : "HTTP error " + std::to_string(response.Status);
    return outcome;
  }
  // A successful HTTP status is not enough, since a page that refuses the post can arrive with one
  // as well.
  if (response.Body.find("Thank you") == std::string::npos) {
    outcome.Result = TForumPostResult::NotAccepted;
    return outcome;
  }
  outcome.Result = TForumPostResult::Posted;
  StatusText.Set(ForumSuccessText);
  return outcome;
}

}  // namespace quorin

namespace quorin {

TSplashStep TakeSplashStep() {
  TSplashStep step;
  std::string text = StatusText.Take();
  if (!text.empty()) {
    step.HasInfo = true;
    step.Info = std::move(text);
  }
  // Reading and resetting in one exchange means a value stored by a worker in between is not lost.
  const int progress = ProgressPercent.exchange(-1);
  // -1 means no news; other values are limited to the bar's range, so 130 gives 100 and -5 gives
  // 0.
  if (progress != -1) step.Progress = progress < 0 ? 0 : (progress > 100 ? 100 : progress);
  if (ProgramReady) {
    step.HandOver = true;
    ProgressPercent = 0;
    // Discards a text that arrived after the Take above, so it does not carry over into the main
    // window. The text taken first still reaches the splash through step.Info.
    StatusText.Take();
  }
  return step;
}

}  // namespace quorin

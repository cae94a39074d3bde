/*
 * Plays sound files through libcanberra when the program is built with it, and otherwise only
 * traces that it cannot. SoundPlayer() reads one atomic pointer and falls back to a player that
 * does nothing. The desktop player is not installed by creating it: the caller owns it, passes it
 * to SetSoundPlayer and must uninstall it before destroying it.
 */
#include "platform/sound.h"

#include <atomic>
#include <mutex>
#include <utility>

#if defined(QUORIN_HAVE_CANBERRA)
#include <canberra.h>
#endif

namespace quorin {

namespace {
class TSilentPlayer : public TSoundPlayer {
 public:
  void PlayAsync(const std::string&) override {}
};

TSilentPlayer silent;
std::atomic<TSoundPlayer*> installed{nullptr};
class TDesktopPlayer : public TSoundPlayer {
 public:
  explicit TDesktopPlayer(std::function<void(const std::string&)> trace) : trace_(std::move(trace)) {}
  ~TDesktopPlayer() override {
#if defined(QUORIN_HAVE_CANBERRA)
    if (context_ != nullptr) ca_context_destroy(context_);
#endif
  }
  TDesktopPlayer(const TDesktopPlayer&) = delete;
  TDesktopPlayer& operator=(const TDesktopPlayer&) = delete;

  void PlayAsync(const std::string& path) override {
#if defined(QUORIN_HAVE_CANBERRA)
    // The library's context is not thread-safe; alerts may fire from more than one thread.
    std::lock_guard lock(mutex_);
    int error = CA_SUCCESS;
    // The context is opened at the first sound and then kept. After a failure it is null again, so
    // the next sound makes a fresh attempt.
    if (context_ == nullptr) {
      error = ca_context_create(&context_);
      if (error == CA_SUCCESS) error = ca_context_open(context_);
      if (error != CA_SUCCESS) {
        // Creation can succeed and opening fail; a context left in place would be taken for an
        // open one at the next call.
        if (context_ != nullptr) ca_context_destroy(context_);
        context_ = nullptr;
        Trace("The sound " + path + " is not played: no audio device (" + ca_strerror(error) + ")");
        return;
      }
    }
    error = ca_context_play(context_, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), nullptr);
    // The trace function runs with mutex_ held, so it must not play a sound on this player.
    if (error != CA_SUCCESS) Trace("The sound " + path + " could not be played (" + ca_strerror(error) + ")");
#else
    Trace("The sound " + path + " is not played: the program was built without audio");
#endif
  }

 private:
  void Trace(const std::string& line) const {
    if (trace_) trace_(line);
  }

  std::function<void(const std::string&)> trace_;
#if defined(QUORIN_HAVE_CANBERRA)
  std::mutex mutex_;
  ca_context* context_ = nullptr;
#endif
};

}  // namespace

std::unique_ptr<TSoundPlayer> NewDesktopSoundPlayer(std::function<void(const std::string& line)> trace) {
  return std::make_unique<TDesktopPlayer>(std::move(trace));
}

TSoundPlayer& SoundPlayer() {
  TSoundPlayer* p = installed.load();
  return p ? *p : silent;
}

void SetSoundPlayer(TSoundPlayer* player) { installed.store(player); }

// Remembers the player in use before replacing it, so scopes must end in reverse order.
TScopedSoundPlayer::TScopedSoundPlayer(TSoundPlayer& player) : previous_(installed.load()) { SetSoundPlayer(&player); }
TScopedSoundPlayer::~TScopedSoundPlayer() { SetSoundPlayer(previous_); }

}  // namespace quorin

// Playing a sound file without waiting for it. The logic asks here; the shell installs a
// player backed by the desktop's audio, and tests install one that records what was asked.
// Until one is installed nothing is played, so a logic routine never depends on audio.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace quorin {

class TSoundPlayer {
 public:
  virtual ~TSoundPlayer() = default;
  // Starts playing the file and returns at once; a file that cannot be played is ignored.
  virtual void PlayAsync(const std::string& path) = 0;
};

// The process-wide player (never null). SetSoundPlayer(nullptr) brings back the silent one.
TSoundPlayer& SoundPlayer();
void SetSoundPlayer(TSoundPlayer* player);

// The desktop's audio (the system's sound library when the program was built with it). A sound
// that cannot be played (no audio device, a missing or unreadable file) stays silent and says
// why in one line to trace (the program's trace log).
std::unique_ptr<TSoundPlayer> NewDesktopSoundPlayer(std::function<void(const std::string& line)> trace);

// Installs a player for a scope and puts the previous one back afterwards.
class TScopedSoundPlayer {
 public:
  explicit TScopedSoundPlayer(TSoundPlayer& player);
  ~TScopedSoundPlayer();
  TScopedSoundPlayer(const TScopedSoundPlayer&) = delete;
  TScopedSoundPlayer& operator=(const TScopedSoundPlayer&) = delete;

 private:
  TSoundPlayer* previous_;
};

}  // namespace quorin

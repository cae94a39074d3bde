#include "platform/sound.h"

#include <atomic>

namespace quorin {

namespace {
class TSilentPlayer : public TSoundPlayer {
 public:
  void PlayAsync(const std::string&) override {}
};

TSilentPlayer silent;
std::atomic<TSoundPlayer*> installed{nullptr};
}  // namespace

TSoundPlayer& SoundPlayer() {
  TSoundPlayer* p = installed.load();
  return p ? *p : silent;
}

void SetSoundPlayer(TSoundPlayer* player) { installed.store(player); }

TScopedSoundPlayer::TScopedSoundPlayer(TSoundPlayer& player) : previous_(installed.load()) { SetSoundPlayer(&player); }
TScopedSoundPlayer::~TScopedSoundPlayer() { SetSoundPlayer(previous_); }

}  // namespace quorin

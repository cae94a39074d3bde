// The process-wide sound player and the desktop's player: a sound that cannot be played stays
// silent and says why in one trace line.
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorin {
namespace {

class TRecordingPlayer : public TSoundPlayer {
 public:
  void PlayAsync(const std::string& path) override { Played.push_back(path); }
  std::vector<std::string> Played;
};

TEST(SoundPlayer, ScopedPlayerIsUsedAndThePreviousComesBack) {
  TRecordingPlayer outer, inner;
  {
    TScopedSoundPlayer a(outer);
    {
      TScopedSoundPlayer b(inner);
      SoundPlayer().PlayAsync("inner.wav");
    }
    SoundPlayer().PlayAsync("outer.wav");
  }
  SoundPlayer().PlayAsync("nobody.wav");  // the silent player
  EXPECT_EQ(inner.Played, std::vector<std::string>{"inner.wav"});
  EXPECT_EQ(outer.Played, std::vector<std::string>{"outer.wav"});
}

TEST(SoundPlayer, AnUnplayableSoundIsSilentWithOneTraceLine) {
  std::vector<std::string> trace;
  std::unique_ptr<TSoundPlayer> player = NewDesktopSoundPlayer([&](const std::string& line) { trace.push_back(line); });
  const std::vector<std::string> files = {"/nonexistent/quorin-alert.wav", "/nonexistent/other.wav"};
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    trace.clear();
    player->PlayAsync(f);  // a missing file, or no audio device in this environment
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_NE(trace[0].find(f), std::string::npos) << trace[0];
    EXPECT_EQ(trace[0].rfind("The sound ", 0), 0u) << trace[0];
  }
}

}  // namespace
}  // namespace quorin

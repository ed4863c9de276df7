#include "engine/Audio.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/EventLog.h"
#include "engine/Files.h"
#include "../../Scratch.h"

namespace fs = std::filesystem;
using eng::audio;

namespace {

// A short mono 16-bit WAV of silence.
void writeWav(const fs::path& p, int samples = 4410) {
  std::ofstream out(p, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  u32(36 + samples * 2);
  out << "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(44100), u32(44100 * 2), u16(2), u16(16);
  out << "data";
  u32(samples * 2);
  for (int i = 0; i < samples; ++i) u16(0);
}

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testscratch::root() / ("brawlorix-audio-" + std::to_string(::getpid()));
    fs::create_directories(root / "audio");
    for (const char* f : {"select.wav", "hit.wav", "track3.wav"}) writeWav(root / "audio" / f);
    eng::files::setResourceDir(root);
    audio().stop();
    audio().resumeAll();
    audio().reserveChannels(0);
    for (int c = 0; c <= eng::Audio::kChannels; ++c) audio().setVolume(c, 1);
    eng::events().clear();
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(AudioTest, HeadlessCallsLogTheirEventsInCallOrderAndKeepTheChannelState) {
  ASSERT_FALSE(audio().hasDevice());
  auto music = audio().loadStream("audio/track3.wav");
  auto select = audio().loadSound("audio/select.wav");
  auto hit = audio().loadSound("audio/hit.wav");
  ASSERT_TRUE(music && select && hit);
  EXPECT_TRUE(music->isStream());

  // The game scene's show, a defeat with the continue offer, and its hide.
  audio().reserveChannels(1);
  audio().setVolume(1, 0.5);
  EXPECT_EQ(audio().play(music, {.channel = 1, .loops = -1}), 1);
  EXPECT_EQ(audio().play(select), 2);  // any free channel skips the reserved one
  EXPECT_EQ(audio().play(hit), 2);     // the select sound is over headless
  audio().pauseAll();
  EXPECT_TRUE(audio().isPaused(1));
  audio().resumeAll();
  EXPECT_TRUE(audio().isPlaying(1) && !audio().isPaused(1));
  audio().stop(1);
  audio().rewind(music);
  EXPECT_FALSE(audio().isPlaying(1));
  EXPECT_DOUBLE_EQ(audio().volume(1), 0.5);

  std::vector<std::string> seen;
  for (const auto& e : eng::events().all()) {
    if (e["type"] == "sound") seen.push_back("sound " + e["file"].get<std::string>() + " " +
                                             std::to_string(e["channel"].get<int>()));
    if (e["type"] == "audio") seen.push_back(e["action"].get<std::string>() + " " +
                                             std::to_string(e["channel"].get<int>()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"volume 1", "sound audio/track3.wav 1", "sound audio/select.wav 2",
                                            "sound audio/hit.wav 2", "pause 0", "resume 0", "stop 1",
                                            "rewind 0"}));
  EXPECT_DOUBLE_EQ(eng::events().ofType("audio")[0]["value"].get<double>(), 0.5);
  EXPECT_EQ(eng::events().ofType("sound")[0]["loops"], -1);
}

TEST_F(AudioTest, LoopedSoundsHoldTheirChannelsUntilStoppedAndBadCallsDoNothing) {
  auto loop = audio().loadSound("audio/hit.wav");
  EXPECT_EQ(audio().play(loop, {.loops = -1}), 1);
  EXPECT_EQ(audio().play(loop, {.loops = -1}), 2);
  EXPECT_EQ(audio().clipOn(2), loop);
  audio().stop(1);
  EXPECT_EQ(audio().play(loop, {.loops = -1}), 1);  // the freed channel is taken again
  audio().stop();
  EXPECT_FALSE(audio().isPlaying(2));

  EXPECT_EQ(audio().loadSound("audio/missing.wav"), nullptr);
  EXPECT_EQ(audio().loadSound("../outside.wav"), nullptr);
  EXPECT_EQ(audio().play(nullptr), 0);
  EXPECT_EQ(audio().play(loop, {.channel = eng::Audio::kChannels + 1}), 0);
  EXPECT_EQ(eng::events().ofType("sound").size(), 3u);
}

TEST_F(AudioTest, LeavingTheAppPausesSoundAndReturningKeepsTheGamesOwnPause) {
  auto music = audio().loadStream("audio/track3.wav");
  auto aura = audio().loadSound("audio/hit.wav");
  audio().reserveChannels(1);
  audio().play(music, {.channel = 1, .loops = -1});
  audio().pauseAll();  // the continue offer pauses the music
  int ch = audio().play(aura, {.loops = -1});
  audio().suspend();
  EXPECT_TRUE(audio().isPaused(1) && audio().isPaused(ch));
  audio().unsuspend();
  EXPECT_TRUE(audio().isPaused(1));                                // still the game's pause
  EXPECT_TRUE(audio().isPlaying(ch) && !audio().isPaused(ch));  // started after it: plays again
}

TEST_F(AudioTest, TheRealMixerAgreesWithTheHeadlessState) {
  // SDL's silent driver plays through the real mixer without a sound card.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (!audio().openDevice()) GTEST_SKIP() << "no audio driver";
  auto music = audio().loadStream("audio/track3.wav");
  ASSERT_NE(music, nullptr);
  audio().reserveChannels(1);
  EXPECT_EQ(audio().play(music, {.channel = 1, .loops = -1}), 1);
  EXPECT_EQ(audio().play(music, {.loops = -1}), 2);
  audio().pauseAll();
  EXPECT_TRUE(audio().isPaused(1));
  audio().resumeAll();
  audio().rewind(music);
  EXPECT_TRUE(audio().isPlaying(1));
  audio().stop();
  EXPECT_FALSE(audio().isPlaying(1));
  audio().closeDevice();
  SDL_Quit();
}

}  // namespace

// The game pause holds what plays, also what leaving the app already holds, and coming back
// to the app does not end it; its end releases only what it held.
TEST_F(AudioTest, TheGamePauseHoldsSoundThroughLeavingAndReturning) {
  auto music = audio().loadStream("audio/track3.wav");
  auto hit = audio().loadSound("audio/hit.wav");
  audio().reserveChannels(1);
  audio().play(music, {.channel = 1, .loops = -1});
  int loop = audio().play(hit, {.loops = -1});
  audio().suspend();  // focus lost...
  audio().hold();     // ...and the game pauses
  audio().unsuspend();
  EXPECT_TRUE(audio().isPaused(1));  // focus back: still paused
  EXPECT_TRUE(audio().isPaused(loop));
  audio().resumeAll();  // the game's own resume does not end the pause either
  EXPECT_TRUE(audio().isPaused(1));
  int click = audio().play(hit);  // an overlay's click plays while held
  EXPECT_GT(click, 0);
  audio().release();
  EXPECT_FALSE(audio().isPaused(1));
  EXPECT_FALSE(audio().isPaused(loop));
  // A pause the game made itself before stays through a hold and its release.
  audio().pauseAll();
  audio().hold();
  audio().release();
  EXPECT_TRUE(audio().isPaused(1));
}

TEST_F(AudioTest, SoundSettingsChangeOnlyWhenTheyDifferAndLogOnce) {
  audio().setSettings({});
  eng::events().clear();
  audio().setSettings({.on = false, .music = 2, .effects = -1});
  EXPECT_FALSE(audio().settings().on);
  EXPECT_EQ(audio().settings().music, 1);  // clamped
  EXPECT_EQ(audio().settings().effects, 0);
  audio().setSettings({.on = false, .music = 1, .effects = 0});
  auto ev = eng::events().ofType("audioSettings");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["on"], false);
  audio().setSettings({});
}

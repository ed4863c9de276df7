#pragma once
// Audio on SDL_mixer: sounds and streams played on numbered channels.
//
// Channels are numbered from 1 (channel 1 is SDL_mixer's channel 0). reserveChannels(n)
// keeps channels 1 to n out of "any free channel", so the game can hold channel 1 for its
// music. Streams are decoded into memory like sounds (our tracks are short), so a stream is
// played, paused, stopped and rewound on a channel like any sound.
//
// Without an audio device (headless runs, or a machine without sound) every call keeps the
// same channel state and logs the same events: "sound" (file, channel, loops) for each play
// and "audio" (action, channel, value) for stop, rewind, pause, resume and volume, in call
// order. Headless there is no clock for the sound itself: a sound played once is over by the
// next call, a looped one plays until stopped.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Ref.h"

struct Mix_Chunk;

namespace eng {

// A loaded sound or stream. Shared: the bank that loaded it and any channel playing it.
class AudioClip {
 public:
  ~AudioClip();
  const std::string& file() const { return file_; }
  bool isStream() const { return stream_; }

 private:
  friend class Audio;
  std::string file_;
  std::string path_;
  bool stream_ = false;
  Mix_Chunk* chunk_ = nullptr;
};
using AudioHandle = Ref<AudioClip>;

struct PlayOptions {
  int channel = 0;  // 0: the first free channel that is not reserved
  int loops = 0;    // extra repetitions; -1 loops for ever
};

class Audio {
 public:
  static constexpr int kChannels = 32;

  Audio();
  ~Audio();

  // Open the sound device (window runs). False, and a console line, when there is none; the
  // layer then carries on as headless.
  bool openDevice();
  void closeDevice();
  bool hasDevice() const { return device_; }

  // Files are resource paths ("audio/punch.mp3"): WAV, MP3 or OGG. Nothing, and a console
  // line, when the file is missing or cannot be decoded.
  AudioHandle loadSound(std::string_view file);
  AudioHandle loadStream(std::string_view file);

  // The channel it plays on (1-based), or 0 when no channel is free or the clip is null.
  int play(const AudioHandle& clip, const PlayOptions& options = {});
  void reserveChannels(int n);
  int reservedChannels() const { return reserved_; }
  // Volume from 0 to 1 of one channel, or of everything (channel 0).
  void setVolume(int channel, double volume);
  double volume(int channel) const;
  // Stop one channel, or every channel (0).
  void stop(int channel = 0);
  // Back to the start: a stream that is playing starts again from the top on its channel.
  void rewind(const AudioHandle& stream);
  // Pause and resume every channel. Sounds started while paused play as usual.
  void pauseAll();
  void resumeAll();

  bool isPlaying(int channel) const;  // started and not stopped or over (paused counts)
  bool isPaused(int channel) const;
  // The clip on a channel, or nothing.
  AudioHandle clipOn(int channel) const;

  // App lifecycle: pauses whatever plays, and on return resumes only what it paused, so a
  // pause the game made itself stays in place.
  void suspend();
  void unsuspend();
  // The game pause (Clock::pause): holds whatever plays, including what the lifecycle holds,
  // and releases only what it held; sounds started while held (an overlay's clicks) play.
  void hold();
  void release();

  // The player's sound settings, over everything the game sets: sound on or off, and the
  // volumes (0 to 1) of the music (streams) and of the effects (sounds). A change logs an
  // "audioSettings" event (on, music, effects).
  struct Settings {
    bool on = true;
    double music = 1, effects = 1;
    bool operator==(const Settings&) const = default;
  };
  void setSettings(const Settings& s);
  const Settings& settings() const { return settings_; }

 private:
  struct Channel {
    AudioHandle clip;
    int loops = 0;
    bool playing = false;
    bool paused = false;
    double volume = 1;
    bool suspended = false;  // paused by suspend()
    bool held = false;       // paused by hold()
  };
  void applyVolume(int channel) const;  // the device volume from the channel and settings
  AudioHandle load(std::string_view file, bool stream);
  bool decode(AudioClip& clip);
  void refresh(int channel) const;  // headless: sounds played once are over
  bool valid(int channel) const { return channel >= 1 && channel <= kChannels; }
  void emitAudio(std::string_view action, int channel, double value);

  bool device_ = false;
  int reserved_ = 0;
  double master_ = 1;
  Settings settings_;
  mutable std::vector<Channel> channels_;
};

Audio& audio();

}  // namespace eng

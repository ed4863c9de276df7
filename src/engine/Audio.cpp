/*
 * Plays clips on numbered channels and mirrors the state of each channel in `channels_`, so that
 * calls work with or without a sound device; SDL_mixer is driven alongside when one is open. No
 * callback tells when a sound ends: refresh() finds out when a channel is next looked at. Clips
 * register in a process-wide list, which lets closeDevice() free their decoded chunks, and
 * decode() loads them again when needed. The pauses of the game, the app lifecycle and the game
 * clock share the `paused` flag, with `suspended` and `held` telling who set it.
 */
#include "engine/Audio.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <SDL.h>
#include <SDL_mixer.h>
#include <nlohmann/json.hpp>

#include "engine/EventLog.h"
#include "engine/Files.h"

namespace eng {

namespace {
// Plain statics that outlive everything: clips may be freed after the audio layer itself.
bool deviceOpen = false;
// Allocated once and not deleted, so a clip destroyed late in static destruction can still take
// itself off the list.
std::vector<AudioClip*>& liveClips() {
  static auto* clips = new std::vector<AudioClip*>;
  return *clips;
}
// Maps 0..1 to SDL_mixer's 0..128, clamped and rounded: 0.5 gives 64, 1.5 gives 128.
int mixVolume(double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * MIX_MAX_VOLUME)); }
}  // namespace

AudioClip::~AudioClip() {
  std::erase(liveClips(), this);
  // Once the device is closed, closeDevice() has already freed the chunk, so there is nothing left
  // to free here.
  if (chunk_ && deviceOpen) {
    for (int c = 1; c <= Audio::kChannels; ++c)
      if (Mix_GetChunk(c - 1) == chunk_) Mix_HaltChannel(c - 1);
    Mix_FreeChunk(chunk_);
  }
}

Audio::Audio() : channels_(kChannels) {}

Audio::~Audio() {
  // Clips outlive nothing here: channels drop theirs before the device closes.
  for (auto& ch : channels_) ch.clip.reset();
  closeDevice();
}

Audio& audio() {
  static Audio a;
  return a;
}

bool Audio::openDevice() {
  if (device_) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    console(std::string("audio: no sound device (") + SDL_GetError() + ")");
    return false;
  }
  Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    console(std::string("audio: no sound device (") + Mix_GetError() + ")");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // Set before the calls below, because applyVolume() does nothing while `device_` is false.
  device_ = deviceOpen = true;
  // SDL_mixer starts with fewer channels than kChannels, so this comes before reserving channels
  // and setting their volumes.
  Mix_AllocateChannels(kChannels);
  Mix_ReserveChannels(reserved_);
  Mix_MasterVolume(mixVolume(master_));
  for (int c = 1; c <= kChannels; ++c) applyVolume(c);
  // A device opened after the game started (the page's): what loops goes on in it.
  for (int c = 1; c <= kChannels; ++c) {
    Channel& ch = channels_[c - 1];
    // A sound played once without a device counts as over, so only looping channels start here,
    // from the top.
    if (!ch.playing || ch.loops == 0 || !ch.clip || !decode(*ch.clip)) continue;
    if (Mix_PlayChannel(c - 1, ch.clip->chunk_, ch.loops) < 0) {
      ch.playing = ch.paused = false;
      ch.clip.reset();
    } else if (ch.paused) {
      // A looping channel paused before the device opened must stay silent until its pause ends.
      Mix_Pause(c - 1);
    }
  }
  return true;
}

// The order matters: channels halt before their chunks are freed, and the chunks go before
// SDL_mixer closes. Nulling `chunk_` makes decode() load the clip again for a later device.
void Audio::closeDevice() {
  if (!device_) return;
  Mix_HaltChannel(-1);
  for (auto& ch : channels_) ch.playing = ch.paused = false;
  // Decoded data is in the device's format; a device opened later decodes again.
  for (AudioClip* clip : liveClips()) {
    if (clip->chunk_) Mix_FreeChunk(clip->chunk_);
    clip->chunk_ = nullptr;
  }
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = deviceOpen = false;
}

AudioHandle Audio::loadSound(std::string_view file) { return load(file, false); }
AudioHandle Audio::loadStream(std::string_view file) { return load(file, true); }

AudioHandle Audio::load(std::string_view file, bool stream) {
  auto path = files::resourcePath(file);
  std::error_code ec;
  if (!path || !std::filesystem::is_regular_file(*path, ec)) {
    console("audio: cannot load " + std::string(file));
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->file_ = std::string(file);
  clip->path_ = path->string();
  clip->stream_ = stream;
  liveClips().push_back(clip.get());
  // Without a device a file that cannot be decoded goes unnoticed here and fails at its first
  // decode. On failure the clip's destructor takes it off the live list.
  if (device_ && !decode(*clip)) return nullptr;
  return clip;
}

bool Audio::decode(AudioClip& clip) {
  if (clip.chunk_) return true;
  clip.chunk_ = Mix_LoadWAV(clip.path_.c_str());
  if (!clip.chunk_) {
    console("audio: cannot load " + clip.file_ + " (" + Mix_GetError() + ")");
    return false;
  }
  return true;
}

void Audio::refresh(int channel) const {
  Channel& ch = channels_[channel - 1];
  if (!ch.playing) return;
  if (device_) {
    // Mix_Playing also counts paused channels, so a paused sound is not taken for a finished one.
    if (!Mix_Playing(channel - 1)) ch.playing = ch.paused = false;
  } else if (ch.loops == 0) {
    ch.playing = ch.paused = false;  // no clock for the sound itself: over at once
  }
  if (!ch.playing) ch.clip.reset();
}

int Audio::play(const AudioHandle& clip, const PlayOptions& options) {
  if (!clip) return 0;
  int channel = options.channel;
  if (channel != 0 && !valid(channel)) return 0;
  if (device_ && !decode(*clip)) return 0;

  if (device_) {
    // Mix_PlayChannel picks an unreserved free channel for -1. A given number replaces what plays
    // there, even on a reserved channel.
    int got = Mix_PlayChannel(channel == 0 ? -1 : channel - 1, clip->chunk_, options.loops);
    if (got < 0) return 0;
    channel = got + 1;
    // The clip is set first because applyVolume() asks it whether the music or the effects volume
    // applies.
    channels_[channel - 1].clip = clip;
    applyVolume(channel);
  } else if (channel == 0) {
    // Follows the device's choice: with 1 channel reserved the search starts at channel 2, and
    // with all 32 reserved it finds none.
    for (int c = reserved_ + 1; c <= kChannels && channel == 0; ++c) {
      refresh(c);
      if (!channels_[c - 1].playing) channel = c;
    }
    if (channel == 0) return 0;
  }
  Channel& ch = channels_[channel - 1];
  ch.clip = clip;
  ch.loops = options.loops;
  ch.playing = true;
  ch.paused = false;
  ch.suspended = false;
  ch.held = false;
  if (events().active()) events().emit("sound", {{"file", clip->file()}, {"channel", channel}, {"loops", options.loops}});
  return channel;
}

void Audio::reserveChannels(int n) {
  reserved_ = std::clamp(n, 0, kChannels);
  if (device_) Mix_ReserveChannels(reserved_);
}

void Audio::setVolume(int channel, double v) {
  v = std::clamp(v, 0.0, 1.0);
  if (channel == 0) {
    master_ = v;
    if (device_) Mix_MasterVolume(mixVolume(v));
  } else if (valid(channel)) {
    channels_[channel - 1].volume = v;
    applyVolume(channel);
  } else {
    return;
  }
  // Logs the clamped value; an invalid channel has returned above without an event.
  emitAudio("volume", channel, v);
}

double Audio::volume(int channel) const {
  if (channel == 0) return master_;
  return valid(channel) ? channels_[channel - 1].volume : 0;
}

void Audio::stop(int channel) {
  if (channel != 0 && !valid(channel)) return;
  for (int c = 1; c <= kChannels; ++c) {
    if (channel != 0 && c != channel) continue;
    Channel& ch = channels_[c - 1];
    ch.playing = ch.paused = ch.suspended = ch.held = false;
    ch.clip.reset();
  }
  if (device_) Mix_HaltChannel(channel == 0 ? -1 : channel - 1);
  emitAudio("stop", channel, 0);
}

// Only the first channel playing the stream restarts. The event is logged even when none does,
// with channel 0.
void Audio::rewind(const AudioHandle& stream) {
  if (!stream) return;
  int on = 0;
  for (int c = 1; c <= kChannels && on == 0; ++c) {
    refresh(c);
    if (channels_[c - 1].playing && channels_[c - 1].clip == stream) on = c;
  }
  if (on != 0 && device_) {
    Channel& ch = channels_[on - 1];
    bool paused = ch.paused;
    // Playing again clears SDL_mixer's pause, so a paused stream is paused again below.
    Mix_PlayChannel(on - 1, stream->chunk_, ch.loops);
    if (paused) Mix_Pause(on - 1);
  }
  events().emit("audio", {{"action", "rewind"}, {"channel", on}, {"value", 0}, {"file", stream->file()}});
}

void Audio::pauseAll() {
  for (int c = 1; c <= kChannels; ++c) {
    refresh(c);
    if (channels_[c - 1].playing) channels_[c - 1].paused = true;
  }
  if (device_) Mix_Pause(-1);
  emitAudio("pause", 0, 0);
}

void Audio::resumeAll() {
  for (int c = 1; c <= kChannels; ++c) {
    Channel& ch = channels_[c - 1];
    if (ch.held) continue;  // the game pause keeps its sounds until it ends
    ch.paused = false;
    ch.suspended = false;
    if (device_) Mix_Resume(c - 1);
  }
  emitAudio("resume", 0, 0);
}

void Audio::suspend() {
  for (int c = 1; c <= kChannels; ++c) {
    refresh(c);
    Channel& ch = channels_[c - 1];
    // Channels already paused stay unmarked, so unsuspend() leaves them paused.
    if (ch.playing && !ch.paused) {
      ch.paused = ch.suspended = true;
      if (device_) Mix_Pause(c - 1);
    }
  }
}

void Audio::hold() {
  for (int c = 1; c <= kChannels; ++c) {
    refresh(c);
    Channel& ch = channels_[c - 1];
    // Takes over channels paused by suspend() as well, but not those the game paused itself, which
    // release() must leave alone.
    if (ch.playing && (!ch.paused || ch.suspended)) {
      ch.paused = ch.held = true;
      ch.suspended = false;  // coming back to the app must not end the pause's hold
      if (device_) Mix_Pause(c - 1);
    }
  }
}

void Audio::release() {
  for (int c = 1; c <= kChannels; ++c) {
    Channel& ch = channels_[c - 1];
    if (!ch.held) continue;
    ch.held = ch.paused = false;
    if (device_) Mix_Resume(c - 1);
  }
}

void Audio::applyVolume(int channel) const {
  if (!device_ || !valid(channel)) return;
  const Channel& ch = channels_[channel - 1];
  // The factors multiply: a stream at 0.5 with music at 0.5 gives 0.25, or 32 of 128. The master
  // volume is applied separately by SDL_mixer.
  double kind = ch.clip && ch.clip->isStream() ? settings_.music : settings_.effects;
  Mix_Volume(channel - 1, mixVolume(settings_.on ? ch.volume * kind : 0));
}

void Audio::setSettings(const Settings& s) {
  Settings v{s.on, std::clamp(s.music, 0.0, 1.0), std::clamp(s.effects, 0.0, 1.0)};
  // Compared after clamping, so music at 1.5 when it is already 1 changes nothing and logs no
  // event.
  if (v == settings_) return;
  settings_ = v;
  for (int c = 1; c <= kChannels; ++c) applyVolume(c);
  events().emit("audioSettings", {{"on", v.on}, {"music", v.music}, {"effects", v.effects}});
}

void Audio::unsuspend() {
  for (int c = 1; c <= kChannels; ++c) {
    Channel& ch = channels_[c - 1];
    if (!ch.suspended) continue;
    ch.suspended = ch.paused = false;
    if (device_) Mix_Resume(c - 1);
  }
}

bool Audio::isPlaying(int channel) const {
  if (!valid(channel)) return false;
  refresh(channel);
  return channels_[channel - 1].playing;
}

// isPlaying() comes first: it checks the range before the index is used and clears the state of a
// sound that has ended.
bool Audio::isPaused(int channel) const { return isPlaying(channel) && channels_[channel - 1].paused; }

AudioHandle Audio::clipOn(int channel) const { return isPlaying(channel) ? channels_[channel - 1].clip : nullptr; }

void Audio::emitAudio(std::string_view action, int channel, double value) {
  events().emit("audio", {{"action", action}, {"channel", channel}, {"value", value}});
}

}  // namespace eng

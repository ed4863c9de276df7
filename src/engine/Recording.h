#pragma once
// Recordings (--record FILE, --replay FILE): what was played, to be played again to the same
// event log. A recording is a text file, written line by line as the game is played:
//
//   # brawlorix recording 1            the format and its version
//   # seed 1766571234                  the generator's seed (a recording always fixes one)
//   # screen 1080x1920                 the screen, so the content size and layout
//   # option --ads loaded              the game's own options, one a line
//   # file controls.json "{\"swipe\":1}"   the documents folder as it was at the start,
//                                      one file a line, its text as a JSON string
//   # bytes hits.data ff00             a document that is not UTF-8 text, in hexadecimal
//   120 touch began 160 300            the input timeline: the script format of --script,
//   126 touch ended 160 201            frames counted from 1
//   300 key down left
//   ...
//   2210 quit                          the last frame played
//   # events 5123 9f3c0a1b2c3d4e5f     the count and hash of the event log it gave
//   # end 0123456789abcdef             a check sum (FNV-1a) of every byte above this line
//
// The body is a valid script. A file that does not start with the first line is refused as
// foreign; another version, a bad line, or a missing or wrong end line as damaged. A copy
// whose lines end in CRLF reads as the original.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace eng {

inline constexpr int kRecordingVersion = 1;
// What a real run can record: a day of play, a screen the game supports, and the bytes of
// the documents it copies (64 of 64 KB at most) with its input.
inline constexpr long kMaxRecordingFrame = 60L * 60 * 60 * 24;
inline constexpr int kMaxRecordingScreen = 8192;
inline constexpr size_t kMaxRecordingBytes = 32 * 1024 * 1024;

struct Recording {
  uint64_t seed = 0;
  int screenWidth = 0, screenHeight = 0;
  std::vector<std::pair<std::string, std::string>> options;  // the game's, in order
  std::vector<std::pair<std::string, std::string>> files;    // documents: name, text
  std::string script;                                        // the timeline, as script text
  long events = 0;
  uint64_t eventHash = 0;
  bool hasEventHash = false;
};

// The header of a new recording (every line ends in '\n').
std::string recordingHeader(const Recording& r);
// The closing lines: the event count and hash, then the check sum. `sum` is the FNV-1a of
// every byte written so far (start from kFnvOffset).
std::string recordingTrailer(uint64_t sum, long events, uint64_t eventHash);

// Read a recording; on failure nothing, and `error` says why in a sentence.
std::optional<Recording> parseRecording(const std::string& text, std::string* error);

// FNV-1a, 64 bits.
uint64_t fnv1a(uint64_t h, const std::string& s);
inline constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
std::string hex64(uint64_t v);

}  // namespace eng

/*
 * Writes and reads the text form of a recording. A writer puts the header first, then the input
 * lines, then the trailer, carrying a running sum of every byte from start to end. The parser
 * settles line ends, checks the first line and the version, then the check sum, and only after
 * that takes the "# " lines apart and has the script parser judge the rest. A result is returned
 * only when all of this holds, so a caller never gets half a recording.
 */
#include "Recording.h"

#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

#include "App.h"
#include "Files.h"

namespace eng {

// Can be continued piece by piece: hashing "ab" and then "c" from that result equals hashing "abc"
// at once. The recorder can therefore sum as it writes and the parser over the whole text. The
// bytes are taken as unsigned because a negative char would alter the upper bits too.
uint64_t fnv1a(uint64_t h, const std::string& s) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::string hex64(uint64_t v) {
  char buf[17];
  // The width is fixed at 16 digits with leading zeros, since the parser compares the check sum as
  // text and demands 16 characters for the event hash.
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

static const char* kMagic = "# brawlorix recording ";

// Whether the text is UTF-8 as JSON strings must be (a PNG or a stray byte is not).
static bool validUtf8(const std::string& s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the length; a stray continuation byte or 0xFF gives 0 and is
    // refused. For C3 A9 the length is 2, the first byte leaves 3, and the second makes it 0xE9.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!len || i + len > n) return false;
    uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses overlong forms, values past the end of Unicode and surrogates. The JSON library's
    // dump() throws on text that is not valid UTF-8, so such a document has to go out as
    // hexadecimal instead.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::string recordingHeader(const Recording& r) {
  std::string out = kMagic + std::to_string(kRecordingVersion) + "\n";
  out += "# seed " + std::to_string(r.seed) + "\n";
  out += "# screen " + std::to_string(r.screenWidth) + "x" + std::to_string(r.screenHeight) + "\n";
  for (auto& [name, value] : r.options) out += "# option " + name + " " + value + "\n";
  for (auto& [name, text] : r.files) {
    if (validUtf8(text)) {
      // Dumping as a JSON string escapes the line breaks, which keeps the whole document on one
      // line.
      out += "# file " + name + " " + nlohmann::json(text).dump() + "\n";
    } else {
      static const char* digits = "0123456789abcdef";
      std::string hex;
      hex.reserve(text.size() * 2);
      for (unsigned char c : text) hex += {digits[c >> 4], digits[c & 15]};
      out += "# bytes " + name + " " + hex + "\n";
    }
  }
  return out;
}

std::string recordingTrailer(uint64_t sum, long events, uint64_t eventHash) {
  std::string ev = "# events " + std::to_string(events) + " " + hex64(eventHash) + "\n";
  // The sum is carried on over the events line, because the end line covers everything above it.
  return ev + "# end " + hex64(fnv1a(sum, ev)) + "\n";
}

std::optional<Recording> parseRecording(const std::string& original, std::string* error) {
  // A copy that went through a tool writing CRLF reads as the file it was.
  std::string crlfless;
  // The check sum was made over plain line feeds, so the added carriage returns must go before it
  // is checked. One that no line feed follows is content and stays.
  const bool crlf = original.find("\r\n") != std::string::npos;
  if (crlf) {
    crlfless.reserve(original.size());
    for (size_t i = 0; i < original.size(); ++i)
      if (!(original[i] == '\r' && i + 1 < original.size() && original[i + 1] == '\n')) crlfless += original[i];
  }
  const std::string& text = crlf ? crlfless : original;
  auto fail = [&](const std::string& why) -> std::optional<Recording> {
    if (error) *error = why;
    return std::nullopt;
  };
  std::string magic = kMagic;
  if (text.compare(0, magic.size(), magic) != 0) return fail("not a Brawlorix recording (its first line is not \"" + magic + "N\")");
  size_t eol = text.find('\n');
  std::string version = text.substr(magic.size(), eol == std::string::npos ? std::string::npos : eol - magic.size());
  if (version != std::to_string(kRecordingVersion))
    return fail("a recording of version " + version + "; this game plays version " + std::to_string(kRecordingVersion));

  // The check sum first: anything changed, cut or appended is damage.
  size_t endAt = text.rfind("# end ");
  if (endAt == std::string::npos || (endAt != 0 && text[endAt - 1] != '\n'))
    return fail("damaged: it stops before its end line (cut short, or still being written)");
  // Only line ends may follow the sum; any other trailing text stays in sumText and makes the
  // comparison fail.
  std::string sumText = text.substr(endAt + 6);
  while (!sumText.empty() && (sumText.back() == '\n' || sumText.back() == '\r')) sumText.pop_back();
  if (sumText != hex64(fnv1a(kFnvOffset, text.substr(0, endAt))))
    return fail("damaged: its check sum does not match its contents");

  Recording r;
  bool seed = false, screen = false;
  std::string body;
  std::istringstream in(text.substr(0, endAt));
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.rfind("# ", 0) != 0) {
      body += line + "\n";
      continue;
    }
    body += "\n";  // keeps the script's line numbers those of the file
    std::istringstream ls(line.substr(2));
    std::string key;
    ls >> key;
    auto bad = [&](const std::string& what) { return fail("damaged: line " + std::to_string(lineNo) + ": " + what); };
    if (key == "brawlorix") continue;
    if (key == "seed") {
      if (!(ls >> r.seed)) return bad("bad seed");
      seed = true;
    } else if (key == "screen") {
      std::string v;
      ls >> v;
      int w = 0, h = 0;
      char x = 0, extra = 0;
      // Exactly three conversions are wanted: "1080x1920" gives three, "1080" one, and
      // "1080x1920p" a fourth through the extra character, so both of the latter are refused.
      if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' || w < 1 || h < 1 || w > kMaxRecordingScreen ||
          h > kMaxRecordingScreen)
        return bad("bad screen");
      r.screenWidth = w;
      r.screenHeight = h;
      screen = true;
    } else if (key == "option") {
      std::string name, value;
      ls >> name;
      // The value is the rest of the line, so spaces inside it survive.
      std::getline(ls >> std::ws, value);
      if (name.rfind("--", 0) != 0) return bad("bad option");
      r.options.push_back({name, value});
    } else if (key == "file") {
      std::string name, rest;
      ls >> name;
      std::getline(ls >> std::ws, rest);
      // Broken JSON gives a discarded value instead of throwing, and is_string() refuses it. The
      // name is checked because a replay later joins it to a folder path.
      auto j = nlohmann::json::parse(rest, nullptr, false);
      if (!files::isPlainName(name) || !j.is_string()) return bad("bad file");
      r.files.push_back({name, j.get<std::string>()});
    } else if (key == "bytes") {
      std::string name, hex;
      ls >> name >> hex;
      auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
      std::string bytes;
      bool ok = files::isPlainName(name) && hex.size() % 2 == 0;
      // Two digits make a byte, so "ff" gives 15 * 16 + 15 = 255. Capitals count as bad digits,
      // and the first bad pair ends the loop.
      for (size_t i = 0; ok && i < hex.size(); i += 2) {
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        ok = hi >= 0 && lo >= 0;
        bytes += static_cast<char>(hi * 16 + lo);
      }
      if (!ok) return bad("bad file");
      r.files.push_back({name, std::move(bytes)});
    } else if (key == "events") {
      std::string h;
      if (!(ls >> r.events >> h) || h.size() != 16) return bad("bad events line");
      try {
        r.eventHash = std::stoull(h, nullptr, 16);
      } catch (...) {
        return bad("bad events line");
      }
      r.hasEventHash = true;
    }
    // Other comments are comments.
  }
  if (!seed || !screen) return fail("damaged: the seed or the screen is missing");
  std::vector<std::string> errors;
  // The parsed lines serve only as a check; the recording keeps the script as text. The closing
  // quit gives the timeline its end, which the frame limit is then tested against.
  auto lines = parseScript(body, &errors);
  if (!errors.empty()) return fail("damaged: " + errors.front());
  if (lines.empty() || lines.back().kind != ScriptLine::Quit) return fail("damaged: its timeline has no last frame");
  if (lines.back().frame > kMaxRecordingFrame)
    return fail("damaged: its last frame is past " + std::to_string(kMaxRecordingFrame) + " (a day of play)");
  r.script = std::move(body);
  return r;
}

}  // namespace eng

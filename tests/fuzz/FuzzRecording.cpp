// The recording reader on any bytes: a recording it accepts is within the bounds a real run
// can record, and its header written again reads back to the same documents.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCommon.h"
#include "engine/App.h"
#include "engine/Files.h"
#include "engine/Recording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto r = eng::parseRecording(text, &error);
  if (!r) {
    fuzz::check(!error.empty());
    return 0;
  }
  fuzz::check(r->screenWidth >= 1 && r->screenWidth <= eng::kMaxRecordingScreen);
  fuzz::check(r->screenHeight >= 1 && r->screenHeight <= eng::kMaxRecordingScreen);
  for (auto& [name, body] : r->files) fuzz::check(eng::files::isPlainName(name));
  // Written again (header, timeline, trailer), it reads back the same.
  std::string again = eng::recordingHeader(*r) + "1 quit\n";
  again += eng::recordingTrailer(eng::fnv1a(eng::kFnvOffset, again), 0, 0);
  auto back = eng::parseRecording(again, &error);
  fuzz::check(back.has_value());
  fuzz::check(back->files == r->files && back->seed == r->seed);
  return 0;
}

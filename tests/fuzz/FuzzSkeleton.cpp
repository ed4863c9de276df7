// The skeleton reader on any text: it must give a figure or an error, never crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "skeleton/SkeletonJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = skel::readSkeletonJson(text, "fuzz.json", 0.5f, [](const std::string&) {});
  if (!r && r.error.empty()) __builtin_trap();  // a refusal always says why
  return 0;
}

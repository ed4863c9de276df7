// Sheet descriptors from any text: a descriptor whose frames all resolve, or an error.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "game/helpers/SheetDescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto j = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return 0;
  std::string error;
  auto d = SheetDescriptor::fromJson(j, &error);
  if (!d) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  for (auto& [name, index] : d->frameIndex()) {
    auto found = d->getFrameIndex(name);
    if (!found || *found != index) __builtin_trap();
  }
  d->getFrameIndex("no such frame");
  return 0;
}

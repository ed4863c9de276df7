// The online board's readers on any bytes: the outbox and the identity as the files hold
// them, the board's top list and a player's standing as the board answers, a typed name. What they keep
// is well formed; nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzCommon.h"
#include "engine/JsonStore.h"
#include "game/services/OnlineGameServices.h"
#include "online/Run.h"

// BRAWLORIX_FUZZ_READER=outbox|identity|top|standing|name gives one reader every input whole
// (tests/fuzz/run fuzz_online:outbox ... runs it so); otherwise the first byte picks one.
int onlyReader() {
  static const int only = [] {
    const char* v = std::getenv("BRAWLORIX_FUZZ_READER");
    const std::string r = v ? v : "";
    return r == "outbox" ? 0 : r == "identity" ? 1 : r == "top" ? 2 : r == "standing" ? 3 : r == "name" ? 4 : -1;
  }();
  return only;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int only = onlyReader();
  if (size == 0 && only < 0) return 0;
  const std::string text = only >= 0 ? std::string(reinterpret_cast<const char*>(data), size)
                                     : std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (only >= 0 ? only : data[0] % 5) {
    case 0: {  // the outbox
      auto p = eng::jsonStore::parseBounded(text, {.maxBytes = gameservices::kOutboxBytes, .maxDepth = 8});
      if (!p.value) break;
      auto kept = gameservices::validOutboxEntries(*p.value);
      fuzz::check(kept.is_array() && kept.size() <= (p.value->is_array() ? p.value->size() : 0));
      for (auto& e : kept) {
        fuzz::check(e["id"].is_string() && e["board"].is_string() && e["score"].is_number_integer());
        fuzz::check(online::runFromJson(e["run"], nullptr).has_value());
        (void)e.dump();
      }
      break;
    }
    case 1: {  // the identity
      if (auto id = gameservices::identityFromText(text)) {
        fuzz::check(!id->first.empty() && id->first.size() <= 64 && !id->second.empty());
        for (char c : id->first + id->second) fuzz::check(c > 32 && c < 127);
      }
      break;
    }
    case 2: {  // the top list
      if (auto top = gameservices::validTopAnswer(text)) {
        for (auto& e : *top) {
          fuzz::check(e["rank"].get<int64_t>() >= 1 && e["score"].get<int64_t>() >= 0);
          fuzz::check(e["name"].get<std::string>().size() <= 4 * gameservices::kBoardNameChars);
          (void)std::to_string(e["rank"].get<long>());
        }
      }
      break;
    }
    case 4: {  // a name the player typed
      if (gameservices::nameProblem(text).empty()) {
        fuzz::check(!text.empty() && text.size() <= 64 && text.front() != ' ' && text.back() != ' ');
        (void)nlohmann::json{{"name", text}}.dump();  // valid UTF-8: a body that can be sent
      }
      break;
    }
    default: {  // a player's standing
      if (auto me = gameservices::validStandingAnswer(text)) {
        fuzz::check(me->contains("rank") && me->contains("best"));
        if ((*me)["rank"].is_number()) fuzz::check((*me)["rank"].get<int64_t>() >= 1);
      }
      break;
    }
  }
  return 0;
}

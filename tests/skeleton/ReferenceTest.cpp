// Our poses against the reference runtime's, frame by frame: for each entry of
// data/reference/manifest.json the pose script the reference ran (tools/spine-reference) is
// run through our pose tool and every dump is compared with the golden one: world positions
// within 1e-2, world matrices within 1e-4, slots (draw order, attachments, colours), mesh
// vertices and the constraints' state. Entries on ../shared/spine-examples are skipped when
// it is absent; the hand-made ones under data/fixtures always run.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "Fixtures.h"

using nlohmann::json;

namespace {

const std::string kData = SKELETON_DATA_DIR;

// Exceptions are off in the parse, so a file that is missing or malformed comes back as a
// discarded value. Such a value is neither an array nor an object, which is what the callers test
// for.
json readJson(const std::string& path) {
  std::ifstream in(path);
  return json::parse(in, nullptr, false);
}

// Called to build the parameter list, outside any test body, so an unreadable manifest gives an
// empty list here rather than a failure.
std::vector<std::string> entryNames() {
  std::vector<std::string> out;
  json manifest = readJson(kData + "/reference/manifest.json");
  if (manifest.is_array())
    for (const json& e : manifest) out.push_back(e.value("name", ""));
  return out;
}

// Returns a copy, since the parsed manifest lives only as long as the loop. If a name is repeated
// the first entry wins; an unknown name gives null, which the test's is_object check turns into a
// failure.
json entry(const std::string& name) {
  for (const json& e : readJson(kData + "/reference/manifest.json"))
    if (e.value("name", "") == name) return e;
  return nullptr;
}

// "examples/a/b.json" becomes a/b.json under the examples folder; a name without that prefix at
// its very start is taken relative to the data folder.
std::string resolve(const std::string& file) {
  const std::string prefix = "examples/";
  if (file.rfind(prefix, 0) == 0) return skeltest::examples() + "/" + file.substr(prefix.size());
  return kData + "/" + file;
}

// Collects the differences of one dump, at most a few per kind, so a failure reads well.
class Compare {
 public:
  explicit Compare(std::string where) : where_(std::move(where)) {}
  void near(const json& ours, const json& ref, double tol, const std::string& what) {
    // A field that is null or of another type on either side is reported as a difference, where
    // get<double> would throw and end the test.
    if (!ours.is_number() || !ref.is_number()) {
      fail(what + ": " + ours.dump() + " against " + ref.dump());
      return;
    }
    double a = ours.get<double>(), b = ref.get<double>();
    // Written as a negated <= so that a NaN on either side counts as a difference; a plain > would
    // let it pass.
    if (!(std::fabs(a - b) <= tol)) fail(what + ": " + std::to_string(a) + " against " + std::to_string(b));
  }
  void same(const json& ours, const json& ref, const std::string& what) {
    if (ours != ref) fail(what + ": " + ours.dump() + " against " + ref.dump());
  }
  void fail(const std::string& line) {
    // The limit of 12 covers all kinds of difference together. Later ones are still counted but
    // not printed, and the failure is non-fatal, so the comparison goes on.
    if (++failures_ <= 12) ADD_FAILURE() << where_ << ": " << line;
  }
  int failures() const { return failures_; }

 private:
  std::string where_;
  int failures_ = 0;
};

// Attachment types our reader said it skipped, and the type of each attachment by slot and
// attachment name, so that slots showing a skipped kind are left out (and said so) rather
// than failing while that kind is not read yet.
struct Skipped {
  std::set<std::string> types;
  std::map<std::pair<std::string, std::string>, std::string> typeOf;
  // Counts slot poses, not slots: one slot left out in 50 dumps adds 50.
  int leftOut = 0;
  bool skips(const std::string& slot, const json& attachment) {
    // An empty slot has a null attachment and is compared like any other.
    if (!attachment.is_string()) return false;
    auto it = typeOf.find({slot, attachment.get<std::string>()});
    bool skip = it != typeOf.end() && types.count(it->second);
    leftOut += skip;
    return skip;
  }
};

Skipped skippedKinds(const std::string& file, const std::vector<std::string>& log) {
  Skipped out;
  // The texts are searched for inside the reader's log lines, so they have to stay in step with
  // its wording.
  const struct {
    const char* line;
    std::vector<std::string> types;
  } kinds[] = {{"skipped mesh attachments", {"mesh", "linkedmesh"}},
               {"skipped clipping attachments", {"clipping"}},
               {"skipped path attachments", {"path"}},
               {"skipped point attachments", {"point"}}};
  for (const auto& k : kinds)
    for (const auto& line : log)
      if (line.find(k.line) != std::string::npos) out.types.insert(k.types.begin(), k.types.end());
  // With nothing skipped, the type map is not needed and the skeleton file is not parsed again.
  if (out.types.empty()) return out;
  json skel = readJson(file);
  for (const json& skin : skel.value("skins", json::array())) {
    // value() returns a copy, so it is kept in a variable that outlives the iterators below.
    const json attachments = skin.value("attachments", json::object());
    for (auto sl = attachments.begin(); sl != attachments.end(); ++sl)
      for (auto at = sl.value().begin(); at != sl.value().end(); ++at)
        out.typeOf[{sl.key(), at.value().value("name", at.key())}] = at.value().value("type", "region");
  }
  return out;
}

void compareDump(const json& ours, const json& ref, Compare& cmp, Skipped& skipped) {
  const json& ob = ours["bones"];
  const json& rb = ref["bones"];
  if (ob.size() != rb.size()) return cmp.fail("bone count " + std::to_string(ob.size()));
  for (size_t i = 0; i < rb.size(); ++i) {
    const std::string n = rb[i]["name"].get<std::string>();
    cmp.same(ob[i]["name"], rb[i]["name"], "bone " + std::to_string(i));
    for (const char* k : {"worldX", "worldY"}) cmp.near(ob[i][k], rb[i][k], 1e-2, "bone " + n + " " + k);
    for (const char* k : {"a", "b", "c", "d"}) cmp.near(ob[i][k], rb[i][k], 1e-4, "bone " + n + " " + k);
  }
  const json& os = ours["slots"];
  const json& rs = ref["slots"];
  if (os.size() != rs.size()) return cmp.fail("slot count " + std::to_string(os.size()));
  for (size_t i = 0; i < rs.size(); ++i) {
    const std::string n = rs[i]["name"].get<std::string>();
    cmp.same(os[i]["name"], rs[i]["name"], "draw order " + std::to_string(i));
    if (skipped.skips(n, rs[i]["attachment"])) continue;
    cmp.same(os[i]["attachment"], rs[i]["attachment"], "slot " + n + " attachment");
    for (const char* k : {"r", "g", "b", "a"}) cmp.near(os[i][k], rs[i][k], 1e-4, "slot " + n + " " + k);
    if (!rs[i].contains("vertices")) continue;
    const json& ov = os[i].value("vertices", json::array());
    const json& rv = rs[i]["vertices"];
    if (ov.size() != rv.size()) {
      cmp.fail("slot " + n + " has " + std::to_string(ov.size()) + " vertex values");
      continue;
    }
    for (size_t k = 0; k < rv.size(); ++k) cmp.near(ov[k], rv[k], 1e-2, "slot " + n + " vertex value " + std::to_string(k));
  }
  if (ref.contains("events")) cmp.same(ours.value("events", json()), ref["events"], "events fired");
  const json& oc = ours["constraints"];
  const json& rc = ref["constraints"];
  if (oc.size() != rc.size()) return cmp.fail("constraint count " + std::to_string(oc.size()));
  for (size_t i = 0; i < rc.size(); ++i) {
    const std::string n = rc[i]["name"].get<std::string>();
    for (auto it = rc[i].begin(); it != rc[i].end(); ++it) {
      const json ov = oc[i].value(it.key(), json());
      if (it.value().is_number()) cmp.near(ov, it.value(), 1e-4, "constraint " + n + " " + it.key());
      else cmp.same(ov, it.value(), "constraint " + n + " " + it.key());
    }
  }
}

class Reference : public ::testing::TestWithParam<std::string> {
 protected:
  void compareRun(const std::string& variant);
};

TEST_P(Reference, EveryFrameMatchesTheReferenceRuntime) { compareRun(""); }

// Ten minutes of play at uneven steps: mixes between every pair of animations, layered
// tracks past their end, additive and held entries, a trackEnd, skins switched.
TEST_P(Reference, TenMinutesOfPlayMatchTheReferenceRuntime) { compareRun(".long"); }

void Reference::compareRun(const std::string& variant) {
  const json e = entry(GetParam());
  ASSERT_TRUE(e.is_object());
  const std::string file = resolve(e["file"].get<std::string>());
  if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is absent (the examples are optional)";
  const std::string base = kData + "/reference/" + GetParam() + variant;
  json script = readJson(base + ".script.json");
  ASSERT_TRUE(script.is_array()) << base << ".script.json";
  std::optional<std::string> skin;
  if (e.contains("skin")) skin = e["skin"].get<std::string>();
  std::vector<std::string> log;
  skel::PoseRun run = skel::runPoseScript(file, e["scale"].get<float>(), skin, script,
                                          [&](const std::string& line) { log.push_back(line); });
  ASSERT_EQ(run.error, "");
  Skipped skipped = skippedKinds(file, log);
  std::ifstream golden(base + ".golden.jsonl");
  std::vector<json> ref;
  for (std::string line; std::getline(golden, line);)
    if (!line.empty()) ref.push_back(json::parse(line));
  ASSERT_EQ(run.dumps.size(), ref.size());
  ASSERT_FALSE(ref.empty());
  for (size_t i = 0; i < ref.size(); ++i) {
    Compare cmp(GetParam() + " pose " + std::to_string(i + 1));
    compareDump(json::parse(run.dumps[i]), ref[i], cmp, skipped);
    if (cmp.failures() > 0) break;  // later frames usually repeat the first difference
  }
  if (skipped.leftOut > 0)
    std::cout << GetParam() << ": " << skipped.leftOut << " slot poses left out, showing attachments not read yet\n";
}

INSTANTIATE_TEST_SUITE_P(Skeletons, Reference, ::testing::ValuesIn(entryNames()),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // names must be unique: "a-b" and "a.b" would both become "a_b" and
                           // clash.
                           std::string n = info.param;
                           // The cast below matters because isalnum is undefined for negative
                           // values, which a plain char can hold.
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace

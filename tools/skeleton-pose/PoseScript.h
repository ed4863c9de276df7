#pragma once
// Runs a pose script on a skeleton file without images: the steps of a JSON array, in order.
//   {"setAnimation":{"track":0,"name":"idle","loop":true}}   (optional "delay")
//   {"setMix":{"from":"punch","to":"idle","duration":0.5}}
//   {"update":0.016}   advance the state and the skeleton's clock by that many seconds, apply
//                      the state, pose the bones (physics stepped to the clock)
//   {"steps":{"dt":[0.016,0.017],"count":600}}   that many updates, cycling through the steps
//   {"setSkin":"name"}  wear that skin, slots back to their setup attachments
//   {"clearTrack":1}
//   setAnimation also takes "additive", "holdPrevious", "alpha", "eventThreshold", "trackEnd"
//   {"dump":true}      one JSON line of bones (file order), slots (draw order) and the
//                      constraints' state (the order of SkeletonData::constraints)
//                      A slot showing a mesh lists its world vertices as "vertices"
//                      (x, y pairs). "events": the events fired since the last
//                      dump, as "track:name".
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonJson.h"

namespace skel {

struct PoseRun {
  std::vector<std::string> dumps;  // one line per dump step
  std::string error;               // empty on success
};

PoseRun runPoseScript(const std::string& file, float scale, const std::optional<std::string>& skin,
                      const nlohmann::json& script, const LogFn& log = {});

// The dump of a posed skeleton, in skeleton space (y up).
nlohmann::ordered_json dumpPose(const Skeleton& skeleton);

}  // namespace skel

// Posing speed of the skeleton runtime, in the same loop as reference.mjs runs on the
// reference runtime: per frame, advance the animation state by 1/60 s, apply it, advance the
// skeleton's clock and pose it (constraints and physics included). 10,000 frames to warm up,
// then the median of several runs of 10,000 frames. Prints microseconds per frame.
//   skeleton_bench [--runs N] NAME=FILE:ANIMATION[:SCALE] ...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "skeleton/AnimationState.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonJson.h"

namespace {

constexpr int kFrames = 10000;

double microsPerFrame(skel::Skeleton& sk, skel::AnimationState& state) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) {
    state.update(1 / 60.0);
    state.apply(sk);
    sk.update(1 / 60.0);
    sk.updateWorldTransform(skel::Physics::Update);
  }
  std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
  return took.count() / kFrames;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 9;
  std::vector<std::string> cases;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else cases.push_back(a);
  }
  if (cases.empty()) {
    std::fprintf(stderr, "usage: skeleton_bench [--runs N] NAME=FILE:ANIMATION[:SCALE] ...\n");
    return 2;
  }
  for (const std::string& c : cases) {
    auto eq = c.find('='), colon = c.find(':', eq);
    if (eq == std::string::npos || colon == std::string::npos) {
      std::fprintf(stderr, "%s: expected NAME=FILE:ANIMATION[:SCALE]\n", c.c_str());
      return 2;
    }
    std::string name = c.substr(0, eq), file = c.substr(eq + 1, colon - eq - 1), anim = c.substr(colon + 1);
    float scale = 1;
    if (auto s = anim.find(':'); s != std::string::npos) scale = std::strtof(anim.c_str() + s + 1, nullptr), anim.resize(s);
    auto loaded = skel::readSkeletonFile(file, scale);
    if (!loaded) {
      std::fprintf(stderr, "%s\n", loaded.error.c_str());
      return 1;
    }
    skel::Skeleton sk(loaded.data);
    if (!loaded.data->skins.empty()) sk.setSkin(loaded.data->skins[0].get());
    sk.setSlotsToSetupPose();
    skel::AnimationState state(std::make_shared<skel::AnimationStateData>(loaded.data));
    if (!state.setAnimation(0, anim, true)) {
      std::fprintf(stderr, "%s: no animation \"%s\"\n", file.c_str(), anim.c_str());
      return 1;
    }
    microsPerFrame(sk, state);  // warm up
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) times.push_back(microsPerFrame(sk, state));
    std::sort(times.begin(), times.end());
    std::printf("%-16s %8.3f us/frame (median of %d runs of %d frames; min %.3f, max %.3f)\n", name.c_str(),
                times[times.size() / 2], runs, kFrames, times.front(), times.back());
  }
  return 0;
}

// The reference runtime in the same loop as skeleton_bench.cpp (see there); needs
// `npm ci` in tools/spine-reference first.
//   node bench/skeleton/reference.mjs [--runs N] NAME=FILE:ANIMATION[:SCALE] ...
import { loadSkeleton, spine } from "../../tools/spine-reference/reference.mjs";

const kFrames = 10000;

function microsPerFrame(skeleton, state) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < kFrames; ++i) {
    state.update(1 / 60);
    state.apply(skeleton);
    skeleton.update(1 / 60);
    skeleton.updateWorldTransform(spine.Physics.update);
  }
  return Number(process.hrtime.bigint() - start) / 1000 / kFrames;
}

let runs = 9;
const cases = [];
const args = process.argv.slice(2);
for (let i = 0; i < args.length; ++i) {
  if (args[i] === "--runs") runs = Math.max(1, Number(args[++i]));
  else cases.push(args[i]);
}
for (const c of cases) {
  const [name, rest] = c.split("=");
  const [file, anim, scale] = rest.split(":");
  const data = loadSkeleton(file, scale ? Number(scale) : 1);
  const skeleton = new spine.Skeleton(data);
  if (data.skins.length > 0) {
    const named = data.skins.find((s) => s.name !== "default");
    if (named) skeleton.setSkin(named);
  }
  skeleton.setSlotsToSetupPose();
  const state = new spine.AnimationState(new spine.AnimationStateData(data));
  state.setAnimation(0, anim, true);
  microsPerFrame(skeleton, state);
  const times = [];
  for (let r = 0; r < runs; ++r) times.push(microsPerFrame(skeleton, state));
  times.sort((a, b) => a - b);
  console.log(`${name.padEnd(16)} ${times[times.length >> 1].toFixed(3).padStart(8)} us/frame (median of ${runs} runs of ${kFrames} frames; min ${times[0].toFixed(3)}, max ${times[times.length - 1].toFixed(3)})`);
}

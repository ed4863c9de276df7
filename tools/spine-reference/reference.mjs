// Runs the reference runtime (the npm package @esotericsoftware/spine-core, used as a black
// box through its public API) on a skeleton file and a pose script, and prints the same JSON
// lines as our tools/skeleton-pose:
//   node reference.mjs FILE --scale S [--skin NAME] --script SCRIPT.json
// The pose script format is described in tools/skeleton-pose/PoseScript.h.
import fs from "node:fs";
import { pathToFileURL } from "node:url";
import * as spine from "@esotericsoftware/spine-core";

export { spine };

// Attachments without images: a region of the whole (absent) texture is all a pose needs.
function fakeRegion() {
  const r = new spine.TextureRegion();
  Object.assign(r, { u: 0, v: 0, u2: 1, v2: 1, width: 1, height: 1, degrees: 0, offsetX: 0, offsetY: 0,
                     originalWidth: 1, originalHeight: 1 });
  return r;
}

const loader = {
  newRegionAttachment(skin, name, path, sequence) {
    const a = new spine.RegionAttachment(name, path);
    a.region = fakeRegion();
    return a;
  },
  newMeshAttachment(skin, name, path, sequence) {
    const a = new spine.MeshAttachment(name, path);
    a.region = fakeRegion();
    return a;
  },
  newBoundingBoxAttachment(skin, name) { return new spine.BoundingBoxAttachment(name); },
  newPathAttachment(skin, name) { return new spine.PathAttachment(name); },
  newPointAttachment(skin, name) { return new spine.PointAttachment(name); },
  newClippingAttachment(skin, name) { return new spine.ClippingAttachment(name); },
};

export function loadSkeleton(file, scale) {
  const json = new spine.SkeletonJson(loader);
  json.scale = scale;
  return json.readSkeletonData(fs.readFileSync(file, "utf8"));
}

function constraintState(skeleton) {
  const out = [];
  for (const c of skeleton.ikConstraints)
    out.push({ name: c.data.name, kind: "ik", mix: c.mix, softness: c.softness, bendDirection: c.bendDirection,
               compress: c.compress, stretch: c.stretch });
  for (const c of skeleton.transformConstraints)
    out.push({ name: c.data.name, kind: "transform", mixRotate: c.mixRotate, mixX: c.mixX, mixY: c.mixY,
               mixScaleX: c.mixScaleX, mixScaleY: c.mixScaleY, mixShearY: c.mixShearY });
  for (const c of skeleton.pathConstraints)
    out.push({ name: c.data.name, kind: "path", position: c.position, spacing: c.spacing, mixRotate: c.mixRotate,
               mixX: c.mixX, mixY: c.mixY });
  for (const c of skeleton.physicsConstraints)
    out.push({ name: c.data.name, kind: "physics", inertia: c.inertia, strength: c.strength, damping: c.damping,
               massInverse: c.massInverse, wind: c.wind, gravity: c.gravity, mix: c.mix });
  return out;
}

export function dump(skeleton) {
  const bones = skeleton.bones.map((b) => ({ name: b.data.name, worldX: b.worldX, worldY: b.worldY,
                                             a: b.a, b: b.b, c: b.c, d: b.d }));
  const slots = skeleton.drawOrder.map((s) => {
    const att = s.getAttachment();
    const out = { name: s.data.name, attachment: att ? att.name : null,
                  r: s.color.r, g: s.color.g, b: s.color.b, a: s.color.a };
    if (att instanceof spine.MeshAttachment) {
      const v = new Array(att.worldVerticesLength).fill(0);
      att.computeWorldVertices(s, 0, att.worldVerticesLength, v, 0, 2);
      out.vertices = v;
    }
    return out;
  });
  return { bones, slots, constraints: constraintState(skeleton) };
}

// Runs a script; returns the dumps (objects), or throws with the step that failed.
export function run(file, scale, skin, script) {
  const data = loadSkeleton(file, scale);
  const skeleton = new spine.Skeleton(data);
  if (skin) {
    skeleton.setSkinByName(skin);
    skeleton.setSlotsToSetupPose();
  }
  skeleton.updateWorldTransform(spine.Physics.update);
  const stateData = new spine.AnimationStateData(data);
  const state = new spine.AnimationState(stateData);
  const dumps = [];
  let events = [];
  state.addListener({ event: (entry, e) => events.push(`${entry.trackIndex}:${e.data.name}`) });
  script.forEach((step, n) => {
    const [op] = Object.keys(step);
    const arg = step[op];
    if (op === "setAnimation") {
      const entry = state.setAnimation(arg.track ?? 0, arg.name, arg.loop ?? false);
      if (arg.delay) entry.delay = arg.delay;
      if (arg.additive) entry.mixBlend = spine.MixBlend.add;
      if (arg.holdPrevious) entry.holdPrevious = true;
      if (arg.alpha !== undefined) entry.alpha = arg.alpha;
      if (arg.eventThreshold !== undefined) entry.eventThreshold = arg.eventThreshold;
      if (arg.trackEnd !== undefined) entry.trackEnd = arg.trackEnd;
    } else if (op === "clearTrack") {
      state.clearTrack(arg);
    } else if (op === "setMix") {
      stateData.setMix(arg.from, arg.to, arg.duration);
    } else if (op === "update" || op === "steps") {
      const cycle = op === "steps" ? arg.dt : [arg];
      const count = op === "steps" ? arg.count : 1;
      for (let k = 0; k < count; ++k) {
        const dt = cycle[k % cycle.length];
        state.update(dt);
        state.apply(skeleton);
        skeleton.update(dt);
        skeleton.updateWorldTransform(spine.Physics.update);
      }
    } else if (op === "setSkin") {
      skeleton.setSkinByName(arg);
      skeleton.setSlotsToSetupPose();
    } else if (op === "dump") {
      dumps.push({ ...dump(skeleton), events });
      events = [];
    } else {
      throw new Error(`script step ${n + 1}: unknown step "${op}"`);
    }
  });
  return dumps;
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const args = process.argv.slice(2);
  let file, scale = 1, skin, scriptPath;
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === "--scale") scale = Number(args[++i]);
    else if (args[i] === "--skin") skin = args[++i];
    else if (args[i] === "--script") scriptPath = args[++i];
    else file = args[i];
  }
  if (!file || !scriptPath) {
    console.error("usage: node reference.mjs FILE --scale S [--skin NAME] --script SCRIPT.json");
    process.exit(2);
  }
  for (const d of run(file, scale, skin, JSON.parse(fs.readFileSync(scriptPath, "utf8"))))
    console.log(JSON.stringify(d));
}

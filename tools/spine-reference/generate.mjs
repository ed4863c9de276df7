// Writes the reference poses our skeleton tests compare against:
//   cd tools/spine-reference && npm ci && node generate.mjs
// For every entry of tests/skeleton/data/reference/manifest.json it makes a pose script that
// plays each animation of the skeleton (and one cross-fade), runs it on the reference runtime
// and writes <name>.script.json and <name>.golden.jsonl beside the manifest. Entries whose
// file is under "examples/" read ../shared/spine-examples and are left out when it is absent.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { loadSkeleton, run } from "./reference.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const dataDir = path.join(root, "tests/skeleton/data");
const refDir = path.join(dataDir, "reference");
const examplesDir = path.resolve(root, "../shared/spine-examples");

export function resolveFile(file) {
  return file.startsWith("examples/") ? path.join(examplesDir, file.slice("examples/".length)) : path.join(dataDir, file);
}

// Plays each animation looping from where the last left off (a cut), stepping at `fps`, and
// dumps `samples` frames spread over a little more than one loop; then one cross-fade. The
// first step of each is half a frame, so samples fall between keys made at the editor's
// frame rate rather than on them, where float rounding alone would pick the side.
function makeScript(data, samples, fps) {
  const script = [];
  const dt = 1 / fps;
  const names = data.animations.map((a) => a.name);
  for (const a of data.animations) {
    script.push({ setAnimation: { track: 0, name: a.name, loop: true } });
    const duration = a.duration > 0 ? a.duration : 0.2;
    const steps = Math.max(samples, Math.ceil((duration * 1.25) / dt));
    const every = Math.max(1, Math.floor(steps / samples));
    let dumped = 0;
    for (let i = 1; i <= steps && dumped < samples; ++i) {
      script.push({ update: i === 1 ? dt / 2 : dt });
      if (i % every === 0 || i === steps) {
        script.push({ dump: true });
        ++dumped;
      }
    }
  }
  if (names.length > 1) {
    script.push({ setMix: { from: names[names.length - 1], to: names[0], duration: 0.25 } });
    script.push({ setAnimation: { track: 0, name: names[0], loop: true } });
    for (let i = 1; i <= 8; ++i) {
      script.push({ update: dt });
      if (i % 4 === 0) script.push({ dump: true });
    }
  }
  return script;
}

// Ten minutes of play at uneven steps that never land on keys: first every ordered pair of
// animations cross-fades on track 0 (each pair with its own mix duration); then layered
// tracks: a non-looping animation on track 1 played well past its end over a looping base,
// replaced with holdPrevious, an additive track at half strength (over the base's own animation), an entry with a trackEnd,
// a delayed entry and a cleared track; skins switched when there are several; and the rest
// of the ten minutes looping with occasional changes. Dumps are spread over the whole run.
const kCycle = [0.0163, 0.0171, 0.0149, 0.0187, 0.0158, 0.0177];
const kCycleMean = kCycle.reduce((a, b) => a + b, 0) / kCycle.length;
function makeLongScript(data, entry) {
  const script = [];
  const names = data.animations.map((a) => a.name);
  const durations = data.animations.map((a) => a.duration);
  // Named skins, and back to the default skin alone (bones and constraints only a named skin
  // lists go inactive), when there is any named skin.
  const skins = data.skins.map((s) => s.name).filter((n) => n !== "default");
  if (skins.length > 0 && data.skins.some((s) => s.name === "default")) skins.push("default");
  const n = names.length;
  let elapsed = 0;
  const run = (seconds) => {
    const count = Math.max(1, Math.round(seconds / kCycleMean));
    script.push({ steps: { dt: kCycle, count } });
    elapsed += count * kCycleMean;
  };
  const dump = () => script.push({ dump: true });
  for (let i = 0; i < n; ++i)
    for (let j = 0; j < n; ++j)
      if (i !== j) script.push({ setMix: { from: names[i], to: names[j], duration: 0.1 + 0.05 * ((i * 7 + j * 3) % 5) } });
  // Every pair, cut in the middle of the mix and after it.
  for (let i = 0; i < n; ++i)
    for (let j = 0; j < n; ++j) {
      if (i === j) continue;
      // Half the pairs let the old entry's events fire while it mixes out.
      script.push({ setAnimation: { track: 0, name: names[i], loop: true, ...((i + j) % 2 ? {} : { eventThreshold: 1 }) } });
      run(0.37 + 0.11 * ((i + j) % 3));
      script.push({ setAnimation: { track: 0, name: names[j], loop: (i + j) % 4 !== 0 } });
      run(0.07);
      dump();
      run(0.45);
      if (n <= 8 && (i * n + j) % 3 === 0) dump();
    }
  // Layered tracks.
  for (let k = 0; k < Math.min(6, Math.max(2, n)); ++k) {
    // The additive layer plays the base's animation: over values that nothing below it sets
    // every frame, an additive layer would add up without bound.
    const base = names[k % n], over = names[(k + 1) % n], add = base;
    script.push({ setAnimation: { track: 0, name: base, loop: true } });
    script.push({ setAnimation: { track: 1, name: over, loop: false } });
    run(Math.max(durations[(k + 1) % n], 0.2) * 0.5);
    dump();
    run(Math.max(durations[(k + 1) % n], 0.2) * 0.5 + 0.6);  // well past its end
    dump();
    run(1.3);
    dump();
    script.push({ setAnimation: { track: 2, name: add, loop: true, additive: true, alpha: 0.5 } });
    run(0.8);
    dump();
    script.push({ setAnimation: { track: 1, name: base, loop: false, holdPrevious: true } });
    run(0.12);
    dump();
    run(Math.max(durations[k % n], 0.2) + 0.4);
    dump();
    script.push({ setAnimation: { track: 1, name: over, loop: true, trackEnd: 0.9 + 0.1 * k } });
    run(0.5);
    dump();
    run(1.0);  // past its trackEnd: the track has emptied
    dump();
    script.push({ setAnimation: { track: 3, name: over, loop: false, delay: 0.3 } });
    run(0.2);
    dump();
    run(0.6);
    dump();
    script.push({ clearTrack: 2 });
    script.push({ clearTrack: 3 });
    run(0.3);
    dump();
    script.push({ clearTrack: 1 });
    if (skins.length > 1) {
      script.push({ setSkin: skins[k % skins.length] });
      run(0.4);
      dump();
    }
  }
  // Pairs the manifest names: a non-looping animation on track 1 over a looping one on
  // track 0, sampled around its end and long after.
  for (const [base, over] of entry.layers ?? []) {
    const d = data.findAnimation(over).duration;
    script.push({ setAnimation: { track: 0, name: base, loop: true } });
    script.push({ setAnimation: { track: 1, name: over, loop: false } });
    for (const t of [d - 0.05, 0.06, 0.5, 3]) {
      run(t);
      dump();
    }
    script.push({ clearTrack: 1 });
  }
  // The rest of the ten minutes: long stretches of looping, dumped every so often.
  const total = 600;
  let k = 0;
  const left = total - elapsed;
  const stretches = 24;
  for (let s = 0; s < stretches; ++s) {
    if (s % 3 === 0) script.push({ setAnimation: { track: 0, name: names[k++ % n], loop: true } });
    if (s % 5 === 2) script.push({ setAnimation: { track: 1, name: names[k++ % n], loop: false } });
    if (s % 7 === 4 && skins.length > 1) script.push({ setSkin: skins[s % skins.length] });
    run(left / stretches - 0.05);
    dump();
    run(0.05);
    dump();
  }
  return script;
}

// Seven significant digits (or the entry's "digits"): far below the tests' tolerances, and small files.
let digits = 7;
function round(value) {
  if (typeof value === "number") return Number(value.toPrecision(digits));
  if (Array.isArray(value)) return value.map(round);
  if (value && typeof value === "object") {
    const out = {};
    for (const [k, v] of Object.entries(value)) out[k] = round(v);
    return out;
  }
  return value;
}

const manifest = JSON.parse(fs.readFileSync(path.join(refDir, "manifest.json"), "utf8"));
for (const entry of manifest) {
  const file = resolveFile(entry.file);
  if (!fs.existsSync(file)) {
    console.log(`${entry.name}: ${file} is absent, left as it was`);
    continue;
  }
  const data = loadSkeleton(file, entry.scale);
  const script = makeScript(data, entry.samples ?? 2, entry.fps ?? 30);
  const dumps = run(file, entry.scale, entry.skin, script);
  digits = entry.digits ?? 7;
  fs.writeFileSync(path.join(refDir, `${entry.name}.script.json`), JSON.stringify(script) + "\n");
  fs.writeFileSync(path.join(refDir, `${entry.name}.golden.jsonl`), dumps.map((d) => JSON.stringify(round(d))).join("\n") + "\n");
  console.log(`${entry.name}: ${dumps.length} poses`);
  const long = makeLongScript(data, entry);
  const longDumps = run(file, entry.scale, entry.skin, long);
  fs.writeFileSync(path.join(refDir, `${entry.name}.long.script.json`), JSON.stringify(long) + "\n");
  fs.writeFileSync(path.join(refDir, `${entry.name}.long.golden.jsonl`), longDumps.map((d) => JSON.stringify(round(d))).join("\n") + "\n");
  console.log(`${entry.name}: ${longDumps.length} poses over ten minutes`);
}

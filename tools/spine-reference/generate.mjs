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
}

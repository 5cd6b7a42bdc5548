// Regenerates ../../tests/conversions.golden.tsv: colour conversions computed
// by colorjs.io, an independent implementation of the CSS Color 4 formulas.
// Run: npm ci && node gen.mjs
import Color from "colorjs.io";
import { writeFileSync } from "node:fs";

// Our space names and colorjs.io's identifiers. The HDR spaces (PQ, HLG) are
// left out: colorjs.io scales them to another reference white; so is rec2020,
// whose transfer colorjs.io takes as a pure 2.4 power where we keep the
// piecewise BT.2020 curve (the tests check that curve on its own).
const spaces = {
  "srgb": "srgb", "srgb-linear": "srgb-linear", "display-p3": "p3", "display-p3-linear": "p3-linear",
  "a98-rgb": "a98rgb", "prophoto-rgb": "prophoto", "xyz-d50": "xyz-d50",
  "xyz-d65": "xyz-d65", "lab": "lab", "lch": "lch", "oklab": "oklab", "oklch": "oklch",
  "rec2100-linear": "rec2100-linear", "hsl": "hsl", "hwb": "hwb",
};
const samples = {
  rgb: [[0, 0, 0], [1, 1, 1], [0.5, 0.25, 0.75], [1, 0, 0], [0.2, 0.9, 0.4], [-0.1, 0.5, 1.2], [0.01, 0.02, 0.03]],
  "xyz-d50": [[0.2, 0.3, 0.4], [0.9642956764295677, 1, 0.8251046025104602]],
  "xyz-d65": [[0.2, 0.3, 0.4], [0.95, 1, 1.09]],
  lab: [[50, 20, -30], [0, 0, 0], [100, 0, 0], [5, 10, 10], [75, -60, 40]],
  lch: [[50, 30, 120], [70, 0, 200], [40, 80, 300]],
  oklab: [[0.5, 0.1, -0.1], [1, 0, 0], [0.2, -0.05, 0.03]],
  oklch: [[0.6, 0.15, 30], [0.8, 0.1, 250]],
  hsl: [[120, 50, 25], [0, 100, 50], [330, 20, 90], [45, 0, 40]],
  hwb: [[200, 10, 20], [0, 60, 60], [90, 0, 0]],
};
const fmt = (x) => (Object.is(x, -0) ? 0 : x).toPrecision(17);
const lines = ["# from\tc0\tc1\tc2\tlinear-srgb r\tg\tb"];
for (const [ours, theirs] of Object.entries(spaces)) {
  const list = samples[ours] ?? samples.rgb;
  for (const coords of list) {
    const lin = new Color(theirs, coords).to("srgb-linear").coords;
    lines.push(["to-linear", ours, ...coords.map(fmt), ...lin.map(fmt)].join("\t"));
  }
}
// From linear sRGB into every interpolation space.
const interpolation = ["srgb", "srgb-linear", "display-p3", "display-p3-linear", "a98-rgb", "prophoto-rgb",
  "lab", "oklab", "xyz-d50", "xyz-d65", "hsl", "hwb", "lch", "oklch"];
for (const ours of interpolation) {
  for (const lin of [[0.2, 0.4, 0.6], [0.9, 0.1, 0.05], [0.03, 0.5, 0.02]]) {
    const out = new Color("srgb-linear", lin).to(spaces[ours]).coords;
    lines.push(["from-linear", ours, ...lin.map(fmt), ...out.map(fmt)].join("\t"));
  }
}
writeFileSync(new URL("../../tests/conversions.golden.tsv", import.meta.url), lines.join("\n") + "\n");

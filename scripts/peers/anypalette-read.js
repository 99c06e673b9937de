// Loads each palette file named on the command line through AnyPalette.js's
// loadPalette and prints one line for each, tab-separated:
//   FILE  taken  COUNT  RRGGBB,...  FORMAT
//   FILE  refused  -  REASON
// Colours come as 0..1 floats; they are rounded to bytes as a program
// showing them would. Where the library is is given by ANYPALETTE_DIR.
"use strict";
const path = require("path");
const AnyPalette = require(process.env.ANYPALETTE_DIR || "anypalette");

const oneLine = (s) => String(s).replace(/[\t\r\n]+/g, " ").slice(0, 300);

// A refusal lists what every loader it tried said; the line keeps how many
// there were and what the RIFF loader said, the one this project cares about.
function reason(error) {
  const text = String((error && error.message) || error);
  const parts = text.split(/[,:]?\s+failed to load .*? as /).slice(1);
  if (parts.length === 0) return oneLine(text);
  const riff = parts.find((p) => p.startsWith("RIFF PAL: "));
  return oneLine(`all ${parts.length} loaders refused` + (riff ? `; ${riff}` : ""));
}
const byte = (v) => Math.max(0, Math.min(255, Math.round(v * 255)));
const hex = (c) =>
  [c.red, c.green, c.blue].map((v) => byte(v).toString(16).padStart(2, "0")).join("").toUpperCase();

function load(file) {
  return new Promise((resolve) => {
    try {
      AnyPalette.loadPalette({ filePath: path.resolve(file) }, (error, palette, format) => {
        if (error) resolve([file, "refused", "-", reason(error)]);
        else resolve([file, "taken", palette.length, palette.map(hex).join(","), format ? oneLine(format.name) : ""]);
      });
    } catch (error) {
      resolve([file, "refused", "-", oneLine("threw: " + (error.message || error))]);
    }
  });
}

(async () => {
  for (const file of process.argv.slice(2)) console.log((await load(file)).join("\t"));
})();

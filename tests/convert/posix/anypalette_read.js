// Reads each file named on the command line with AnyPalette.js's documented
// loadPalette, and prints its colours one a line as "r g b", 0 to 255, or
// "error: ..." when it cannot. Run with NODE_PATH naming the folder that
// holds node_modules/anypalette.
const fs = require("fs");
const AnyPalette = require("anypalette");

for (const fileName of process.argv.slice(2)) {
  AnyPalette.loadPalette({ data: fs.readFileSync(fileName), fileName }, (error, palette) => {
    console.log("file " + fileName);
    if (error) {
      console.log("error: " + error.message);
      return;
    }
    for (const colour of palette) {
      const byte = (value) => Math.round(value * 255);
      console.log(byte(colour.red) + " " + byte(colour.green) + " " + byte(colour.blue));
    }
  });
}

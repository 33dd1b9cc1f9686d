// Writes known_blocks.tsv: for each version a world can claim (1.20.1, 1.20.5, 26.1), the names
// of candidates.txt that the game's block list of that version holds, one "version<TAB>name" line
// each. The block lists come from the npm package minecraft-data (pinned below); run
//   npm install --no-save minecraft-data@3.119.0 && node generate.js
// in this folder after changing candidates.txt. The tests read only the written table.
const fs = require('fs');
const path = require('path');
const mcData = require('minecraft-data');

const versions = ['1.20.1', '1.20.5', '26.1'];
const candidates = fs.readFileSync(path.join(__dirname, 'candidates.txt'), 'utf8')
  .split('\n').map((l) => l.trim()).filter((l) => l.length > 0);

const lines = [];
for (const v of versions) {
  const data = mcData(v);
  if (!data || data.version.minecraftVersion !== v) throw new Error(`no block list for ${v}`);
  const known = new Set(data.blocksArray.map((b) => `minecraft:${b.name}`));
  for (const name of candidates) {
    if (known.has(name)) lines.push(`${v}\t${name}`);
  }
}
fs.writeFileSync(path.join(__dirname, 'known_blocks.tsv'), lines.join('\n') + '\n');

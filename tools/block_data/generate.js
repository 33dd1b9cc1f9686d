// Writes the built-in block source's data into data/blocks/: one appearance record per block of
// the newest game version the exporter writes, the element shapes those records name, and a
// 16 x 16 texture per block. The textures are our own: a base colour per block chosen from the
// keyword table below, deterministic noise and a few simple patterns. Leaves, grass and plants
// are grey where the game tints them and are named with "-tint" in the records.
//
// The block list and the collision boxes come from the npm package minecraft-data, pinned in
// package.json. Run in this folder:
//   npm ci && node generate.js
// Running it twice writes identical files. The build only embeds what it wrote.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const crypto = require('crypto');
const mcData = require('minecraft-data');

const VERSION = '26.1';
const OUT = path.join(__dirname, '..', '..', 'data', 'blocks');
const CRLF = '\r\n';

// ---- numbers as the program writes them ---------------------------------------------------------

// A 32-bit float as its shortest text, whole numbers with ".0". Our coordinates are sixteenths
// of collision boxes, so the shortest double text is also the shortest float text; checked.
function f32(x) {
  const v = Math.fround(x);
  if (v !== x) throw new Error(`${x} is not a 32-bit float`);
  const s = String(v);
  if (/e/.test(s)) throw new Error(`${x} needs an exponent`);
  return Number.isInteger(v) ? `${s}.0` : s;
}

// ---- colour ---------------------------------------------------------------------------------------

function decodeChannel(byte) {
  const c = byte / 255.0;
  return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
}
function labF(t) {
  return t > 0.008856451679035631 ? Math.pow(t, 1.0 / 3.0) : t / 0.12841854934601665 + 0.13793103448275862;
}
function srgbToLab(r8, g8, b8) {
  const r = decodeChannel(r8), g = decodeChannel(g8), b = decodeChannel(b8);
  const x = ((0.4124564 * r + 0.3575761 * g) + 0.1804375 * b) / 0.95047;
  const y = (0.2126729 * r + 0.7151522 * g) + 0.072175 * b;
  const z = ((0.0193339 * r + 0.119192 * g) + 0.9503041 * b) / 1.08883;
  const fx = labF(x), fy = labF(y), fz = labF(z);
  return [116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)];
}

// Mean of the pixels with alpha 128 or more, integer division, as CIELAB; null when none.
function avgColor(rgba, tinted) {
  let n = 0, r = 0, g = 0, b = 0;
  for (let i = 0; i < rgba.length; i += 4) {
    if (rgba[i + 3] < 128) continue;
    const m = tinted ? [145, 189, 89] : [255, 255, 255];
    r += Math.floor(rgba[i] * m[0] / 255);
    g += Math.floor(rgba[i + 1] * m[1] / 255);
    b += Math.floor(rgba[i + 2] * m[2] / 255);
    n++;
  }
  if (n === 0) return null;
  return srgbToLab(Math.floor(r / n), Math.floor(g / n), Math.floor(b / n));
}

// ---- textures ---------------------------------------------------------------------------------------

// Base colours by keyword, the first match wins: specific words before general ones.
const COLORS = [
  ['redstone', [170, 20, 10]], ['lapis', [30, 60, 150]], ['diamond', [90, 210, 200]], ['emerald', [40, 180, 80]],
  ['gold', [230, 190, 50]], ['iron', [190, 170, 150]], ['copper', [190, 110, 80]], ['coal', [40, 40, 40]],
  ['quartz', [230, 225, 215]], ['amethyst', [140, 100, 190]], ['obsidian', [25, 20, 40]],
  ['white', [225, 225, 225]], ['light_gray', [150, 150, 145]], ['gray', [75, 80, 85]], ['black', [25, 25, 30]],
  ['brown', [110, 75, 45]], ['red', [160, 40, 35]], ['orange', [225, 110, 20]], ['yellow', [240, 200, 40]],
  ['lime', [110, 185, 30]], ['green', [80, 105, 35]], ['cyan', [20, 135, 145]], ['light_blue', [60, 170, 215]],
  ['blue', [50, 55, 160]], ['purple', [115, 40, 170]], ['magenta', [185, 65, 175]], ['pink', [230, 140, 170]],
  ['grass', [140, 140, 140]], ['leaves', [130, 130, 130]], ['fern', [135, 135, 135]], ['vine', [125, 125, 125]],
  ['moss', [90, 110, 45]], ['dirt', [135, 95, 65]], ['mud', [60, 55, 55]], ['clay', [160, 165, 180]],
  ['podzol', [90, 65, 30]], ['mycelium', [110, 95, 105]], ['farmland', [100, 65, 40]], ['path', [150, 125, 70]],
  ['red_sand', [190, 105, 35]], ['sandstone', [215, 205, 155]], ['sand', [220, 210, 160]], ['gravel', [130, 125, 125]],
  ['snow', [245, 250, 250]], ['ice', [150, 185, 240]], ['water', [50, 90, 200]], ['lava', [210, 90, 20]],
  ['deepslate', [75, 75, 80]], ['blackstone', [40, 35, 40]], ['basalt', [80, 80, 85]], ['tuff', [110, 110, 100]],
  ['calcite', [220, 220, 215]], ['granite', [150, 105, 85]], ['diorite', [190, 190, 190]], ['andesite', [135, 135, 135]],
  ['netherrack', [110, 50, 50]], ['nether', [60, 30, 35]], ['soul', [80, 60, 50]], ['end_stone', [220, 220, 160]],
  ['purpur', [170, 125, 170]], ['prismarine', [90, 160, 150]], ['terracotta', [150, 90, 65]], ['bedrock', [60, 60, 60]],
  ['glass', [200, 220, 225]], ['crimson', [125, 40, 60]], ['warped', [40, 110, 105]], ['cherry', [225, 175, 170]],
  ['mangrove', [115, 55, 45]], ['bamboo', [195, 175, 85]], ['dark_oak', [65, 45, 25]], ['spruce', [105, 80, 50]],
  ['birch', [195, 175, 120]], ['jungle', [160, 115, 80]], ['acacia', [170, 90, 50]], ['pale_oak', [230, 220, 215]],
  ['oak', [160, 130, 80]], ['log', [100, 80, 50]], ['wood', [100, 80, 50]], ['planks', [160, 130, 80]],
  ['brick', [150, 95, 80]], ['cobble', [120, 120, 120]], ['stone', [125, 125, 125]], ['wool', [225, 225, 225]],
  ['flower', [200, 60, 60]], ['mushroom', [170, 120, 90]], ['coral', [200, 90, 130]], ['kelp', [70, 120, 40]],
  ['sponge', [200, 190, 70]], ['pumpkin', [200, 120, 30]], ['melon', [120, 160, 40]], ['hay', [180, 150, 40]],
];

// Blocks the game tints by biome: drawn grey, named "-tint" in the records.
const TINTED = /(^|_)(leaves|grass|fern|vine|vines|lily_pad|sugar_cane)$|^grass_block$/;
// Blocks drawn as two crossed planes.
const PLANT = /(sapling|flower|tulip|orchid|allium|azure_bluet|daisy|poppy|dandelion|cornflower|lily_of_the_valley|rose|bush|fern|^short_grass$|^tall_grass$|mushroom$|fungus|roots|sprouts|sugar_cane|wheat|carrots|potatoes|beetroots|cobweb|dead_bush|seagrass|kelp|vines?$|torch|lantern|petals|eyeblossom|propagule)/;
const INVISIBLE = new Set(['air', 'cave_air', 'void_air', 'structure_void', 'barrier', 'light', 'moving_piston']);

function baseColor(name) {
  for (const [word, rgb] of COLORS) if (name.includes(word)) return rgb;
  return [128, 120, 110];
}

// A small deterministic generator seeded from the texture's name.
function rng(name) {
  let h = 2166136261;
  for (const ch of Buffer.from(name)) h = Math.imul(h ^ ch, 16777619) >>> 0;
  return () => {
    h ^= h << 13; h >>>= 0; h ^= h >>> 17; h ^= h << 5; h >>>= 0;
    return h / 4294967296;
  };
}

function clamp(v) { return Math.max(0, Math.min(255, Math.round(v))); }

function drawTexture(name, grey, plant) {
  const next = rng(name);
  const [r, g, b] = baseColor(name);
  const base = grey ? [(r + g + b) / 3 + 30, (r + g + b) / 3 + 30, (r + g + b) / 3 + 30] : [r, g, b];
  const ore = /_ore$/.test(name);
  const host = ore ? baseColor(name.includes('deepslate') ? 'deepslate' : name.includes('nether') ? 'netherrack' : 'stone') : base;
  const px = Buffer.alloc(16 * 16 * 4);
  for (let y = 0; y < 16; y++) {
    for (let x = 0; x < 16; x++) {
      let shade = (Math.floor(next() * 4) - 1.5) * 10;
      if (/planks|log|wood|stem|hyphae/.test(name)) shade += (y % 4 === 0 ? -18 : 0);
      if (/brick/.test(name)) shade += (y % 4 === 3 || (x + (Math.floor(y / 4) % 2) * 4) % 8 === 0 ? -40 : 0);
      let c = host;
      if (ore && next() < 0.18) c = base;
      let alpha = 255;
      if (plant) {
        const dx = Math.abs(x - 7.5), stem = dx < 1.5 && y > 5;
        const leaf = Math.abs(dx - (15 - y) / 3) < 1.2 && y > 3;
        alpha = stem || leaf ? 255 : 0;
      } else if (/leaves|glass|cobweb/.test(name)) {
        alpha = next() < 0.25 ? 0 : 255;
      }
      const i = (y * 16 + x) * 4;
      px[i] = clamp(c[0] + shade); px[i + 1] = clamp(c[1] + shade); px[i + 2] = clamp(c[2] + shade); px[i + 3] = alpha;
    }
  }
  return px;
}

function crc32(buf) {
  let c, crc = 0xffffffff;
  for (let n = 0; n < buf.length; n++) {
    c = (crc ^ buf[n]) & 0xff;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crc = (crc >>> 8) ^ c;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4); crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

function png(rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(16, 0); ihdr.writeUInt32BE(16, 4);
  ihdr[8] = 8; ihdr[9] = 6; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0;
  const raw = Buffer.alloc(16 * (1 + 64));
  for (let y = 0; y < 16; y++) rgba.copy(raw, y * 65 + 1, y * 64, y * 64 + 64);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

// ---- shapes ---------------------------------------------------------------------------------------

const FACES = ['down', 'east', 'north', 'south', 'up', 'west'];

function elementText(from, to, faces) {
  const f = Object.keys(faces).sort().map((k) => `"${k}":{"texture":"${faces[k]}"}`).join(',');
  return `{"from":[${from.map(f32).join(',')}],"to":[${to.map(f32).join(',')}],"faces":{${f}}}`;
}

function cubeFaces(prefix) {
  const faces = {};
  for (const n of FACES) faces[n] = prefix ? prefix : `#${n}`;
  return faces;
}

const CUBE = `[${elementText([0, 0, 0], [16, 16, 16], cubeFaces(null))}]`;
const CROSS = `[${elementText([1, 0, 8], [15, 16, 8], { north: '#cross', south: '#cross' })},` +
  `${elementText([8, 0, 1], [8, 16, 15], { east: '#cross', west: '#cross' })}]`;

function shapeKey(text) { return crypto.createHash('sha256').update(text).digest('hex').slice(0, 16); }

function boxesText(boxes) {
  const els = boxes.map((bx) => elementText(bx.slice(0, 3).map((v) => v * 16), bx.slice(3).map((v) => v * 16), cubeFaces('#all')));
  return `[${els.join(',')}]`;
}

// ---- records ---------------------------------------------------------------------------------------

function main() {
  const data = mcData(VERSION);
  if (!data || data.version.minecraftVersion !== VERSION) throw new Error(`no block list for ${VERSION}`);
  if (shapeKey(CUBE) !== 'df7598ac1eda8460') throw new Error('the plain cube key is not df7598ac1eda8460');
  const coll = data.blockCollisionShapes;
  const blocks = [...data.blocksArray].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const shapes = new Map([[shapeKey(CUBE), CUBE]]);
  const textures = new Map();
  const records = [];
  for (const block of blocks) {
    const name = block.name;
    if (INVISIBLE.has(name)) { records.push([name, { texture: '' }]); continue; }
    const tinted = TINTED.test(name);
    const ref = tinted ? `${name}-tint` : name;
    const entry = coll.blocks[name];
    const index = Array.isArray(entry) ? entry[block.defaultState - block.minStateId] ?? entry[0] : entry;
    const boxes = index === undefined ? [] : coll.shapes[index] || [];
    const fluid = name === 'water' || name === 'lava';
    const plant = !fluid && boxes.length === 0 && PLANT.test(name);
    const rgba = drawTexture(name, tinted, plant);
    textures.set(name, png(rgba));
    const record = { texture: ref, color: avgColor(rgba, tinted), parent: null, full_cube: false, top: null, shape: null, tex: {} };
    const cube = fluid || boxes.length === 0 && !plant ||
      boxes.length === 1 && boxes[0].every((v, i) => v === (i < 3 ? 0 : 1));
    if (plant) {
      record.parent = 'minecraft:block/cross';
      record.shape = shapeKey(CROSS); shapes.set(record.shape, CROSS);
      record.tex = { '#cross': ref };
    } else if (cube) {
      record.parent = 'minecraft:block/cube_all';
      record.full_cube = !fluid && boxes.length === 1;
      record.shape = shapeKey(CUBE);
      for (const n of FACES) record.tex[`#${n}`] = ref;
      if (name === 'grass_block') {
        const top = drawTexture('grass_block_top', true, false);
        textures.set('grass_block_top', png(top));
        record.texture = 'grass_block';
        record.color = avgColor(drawTexture('grass_block', false, false), false);
        textures.set('grass_block', png(drawTexture('grass_block', false, false)));
        record.top = 'grass_block_top-tint';
        record.tex['#up'] = 'grass_block_top-tint';
      }
    } else {
      const text = boxesText(boxes);
      record.parent = 'minecraft:block/block';
      record.shape = shapeKey(text); shapes.set(record.shape, text);
      record.tex = { '#all': ref };
    }
    records.push([name, record]);
  }

  fs.mkdirSync(path.join(OUT, 'textures'), { recursive: true });
  for (const f of fs.readdirSync(path.join(OUT, 'textures'))) fs.unlinkSync(path.join(OUT, 'textures', f));
  for (const [name, bytes] of [...textures].sort()) fs.writeFileSync(path.join(OUT, 'textures', `${name}.png`), bytes);
  fs.writeFileSync(path.join(OUT, 'minecraft.json'), recordsText(records));
  const shapeList = [...shapes].sort((a, b) => (a[0] < b[0] ? -1 : 1)).map(([k, t]) => `"${k}":${t}`);
  fs.writeFileSync(path.join(OUT, 'shapes.json'), `{"shapes":{${shapeList.join(',')}}}${CRLF}`);
  console.log(`${records.length} records, ${shapes.size} shapes, ${textures.size} textures`);
}

// Pretty JSON, two spaces per level, CR LF, keys in byte order, no line break at the end.
function recordsText(records) {
  const lines = ['{'];
  records.forEach(([name, r], i) => {
    const members = [`"texture": ${JSON.stringify(r.texture)}`];
    if (r.color) members.push(`"color": [${CRLF}      ${r.color.map((v) => JSON.stringify(v)).join(`,${CRLF}      `)}${CRLF}    ]`);
    if (r.parent) members.push(`"parent": ${JSON.stringify(r.parent)}`);
    if (r.shape) members.push(`"full_cube": ${r.full_cube}`);
    if (r.top) members.push(`"top": ${JSON.stringify(r.top)}`);
    if (r.shape) members.push(`"shape": ${JSON.stringify(r.shape)}`);
    const tex = Object.keys(r.tex || {}).sort();
    if (tex.length) {
      members.push(`"tex": {${CRLF}${tex.map((k) => `      ${JSON.stringify(k)}: ${JSON.stringify(r.tex[k])}`).join(`,${CRLF}`)}${CRLF}    }`);
    }
    const body = members.map((m) => `    ${m}`).join(`,${CRLF}`);
    lines.push(`  "minecraft:${name}": {${CRLF}${body}${CRLF}  }${i + 1 < records.length ? ',' : ''}`);
  });
  lines.push('}');
  return lines.join(CRLF);
}

main();

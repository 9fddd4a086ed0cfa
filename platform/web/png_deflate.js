// png_deflate.js FILE.png...: rewrites each PNG with its image data deflated
// at the highest level, every other chunk as it was. The web build's own PNG
// writer stores the data uncompressed (it has no zlib), which suits a
// screenshot saved from the page but made the page's icons, fetched on a
// first visit, hundreds of times larger than they need be.
"use strict";
const fs = require("fs");
const zlib = require("zlib");

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "latin1");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function deflatePng(path) {
  const png = fs.readFileSync(path);
  if (!png.subarray(0, 8).equals(SIGNATURE)) throw new Error("not a PNG file");
  const parts = [SIGNATURE];
  const data = [];
  let idatAt = -1;
  for (let at = 8; at < png.length;) {
    if (at + 12 > png.length) throw new Error("cut inside a chunk");
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    if (at + 12 + length > png.length) throw new Error(`cut inside its ${type} chunk`);
    if (type === "IDAT") {
      if (idatAt < 0) idatAt = parts.push(null) - 1;
      data.push(png.subarray(at + 8, at + 8 + length));
    } else {
      parts.push(png.subarray(at, at + 12 + length));
    }
    at += 12 + length;
  }
  if (idatAt < 0) throw new Error("no image data");
  parts[idatAt] = chunk("IDAT", zlib.deflateSync(zlib.inflateSync(Buffer.concat(data)), { level: 9 }));
  // Written whole under another name, then moved onto its own.
  const temporary = `${path}.deflating`;
  fs.writeFileSync(temporary, Buffer.concat(parts));
  fs.renameSync(temporary, path);
}

for (const path of process.argv.slice(2)) {
  try {
    deflatePng(path);
  } catch (e) {
    console.error(`png_deflate: ${path}: ${e.message}`);
    process.exit(1);
  }
}

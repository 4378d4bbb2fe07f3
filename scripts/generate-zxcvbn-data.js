#!/usr/bin/env node
// Writes the word lists and keyboard graphs of the password-strength estimator from the npm
// package zxcvbn 4.4.2, so that the build never needs the network:
//   bash scripts/node-peers.sh && node scripts/generate-zxcvbn-data.js
// The package is read from $VORNALIS_NODE_PEERS (default ~/.cache/vornalis/node-peers).
//
// frequency_lists.z: one block per list, in the package's order: the list name on its own line,
// then its words from the most to the least frequent, one per line; blocks are separated by one
// empty line. The text is zlib-compressed behind its length in four big-endian bytes, the layout
// Qt's qUncompress reads. adjacency_graphs.json: the package's graphs as they are (null for no neighbour).
'use strict';
const fs = require('fs');
const zlib = require('zlib');
const os = require('os');
const path = require('path');

const peers = process.env.VORNALIS_NODE_PEERS
  || path.join(process.env.XDG_CACHE_HOME || path.join(os.homedir(), '.cache'), 'vornalis', 'node-peers');
const packageDir = path.join(peers, 'node_modules', 'zxcvbn');
const manifest = JSON.parse(fs.readFileSync(path.join(packageDir, 'package.json'), 'utf8'));
if (manifest.version !== '4.4.2') {
  throw new Error(`zxcvbn 4.4.2 expected in ${packageDir}, found ${manifest.version}`);
}
const lists = require(path.join(packageDir, 'lib', 'frequency_lists'));
const graphs = require(path.join(packageDir, 'lib', 'adjacency_graphs'));

const expectedLists = ['passwords', 'english_wikipedia', 'female_names', 'surnames', 'us_tv_and_film', 'male_names'];
if (JSON.stringify(Object.keys(lists)) !== JSON.stringify(expectedLists)) {
  throw new Error(`unexpected lists: ${Object.keys(lists)}`);
}
const blocks = [];
for (const name of expectedLists) {
  for (const word of lists[name]) {
    // The reader splits on line feeds and takes an empty line as the end of a block.
    if (word.length === 0 || /[\r\n]/.test(word)) {
      throw new Error(`word that the file format cannot hold in ${name}: ${JSON.stringify(word)}`);
    }
  }
  blocks.push([name, ...lists[name]].join('\n'));
}

const outDir = path.join(__dirname, '..', 'src', 'business_logic', 'services', 'strength', 'zxcvbn_data');
fs.mkdirSync(outDir, { recursive: true });
const text = Buffer.from(blocks.join('\n\n') + '\n', 'utf8');
const length = Buffer.alloc(4);
length.writeUInt32BE(text.length);
fs.writeFileSync(path.join(outDir, 'frequency_lists.z'), Buffer.concat([length, zlib.deflateSync(text, { level: 9 })]));
fs.writeFileSync(path.join(outDir, 'adjacency_graphs.json'), JSON.stringify(graphs) + '\n');
console.log(`written to ${outDir}`);

// Prints, as JSON, what JavaScript's toLowerCase gives for every code point that it changes, and
// for texts where the final sigma and the dotted capital I matter, with the Unicode version of
// node's tables: {"unicode": "17.0", "pairs": [[text, lower], ...]}. Every code point missing
// from the list is left unchanged.
'use strict';
const pairs = [];
for (let cp = 0; cp < 0x110000; cp++) {
  if (cp >= 0xd800 && cp < 0xe000) continue;
  const text = String.fromCodePoint(cp);
  if (text.toLowerCase() !== text) pairs.push([text, text.toLowerCase()]);
}
for (const text of ['ΣΊΣΥΦΟΣ', 'ΟΔΥΣΣΕΥΣ', 'AΣ', 'AΣb', 'Σ', 'AΣ.', 'AΣ\u0301', 'A\u0301Σ', 'A\u0301Σ\u0301b', '1Σ', 'AΣ1',
  "A'Σ", "Σ'a", 'ABΣ CD', 'ΣΣΣ', 'aΣ:b', 'İstanbul', 'Iİ', 'ǅa']) {
  pairs.push([text, text.toLowerCase()]);
}
process.stdout.write(JSON.stringify({ unicode: process.versions.unicode, pairs }));

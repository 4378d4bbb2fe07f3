#!/usr/bin/env bash
# Regenerates the passphrase word lists (src/business_logic/services/generators/bip39/*.txt) from
# the BIP-39 word lists of the npm package "bip39" (pinned version). The generated files are
# committed: the build never needs the network. Needs npm and node.
#
# Each list is written one word per line, in its published order (bip39_word_lists.qrc beside them
# names the files). The package keeps some lists decomposed (combining accents apart); the French, Spanish and Korean lists are written composed
# (the form keyboards type, and the one the master-password rules accept), the Japanese list
# decomposed (voiced kana as the base kana followed by the combining sound mark).
set -euo pipefail
cd "$(dirname "$0")/.."
readonly VERSION="3.1.2"
readonly OUT="src/business_logic/services/generators/bip39"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "bip39@${VERSION}" >/dev/null && tar xzf "bip39-${VERSION}.tgz")
mkdir -p "$OUT"
node - "$work/package/src/wordlists" "$OUT" <<'JS'
const fs = require('fs');
const path = require('path');
const [source, out] = process.argv.slice(2);
const lists = {
  english: 'NFC', french: 'NFC', czech: 'NFC', italian: 'NFC', japanese: 'NFD', korean: 'NFC',
  portuguese: 'NFC', spanish: 'NFC', chinese_simplified: 'NFC', chinese_traditional: 'NFC',
};
for (const [name, form] of Object.entries(lists)) {
  const words = JSON.parse(fs.readFileSync(path.join(source, name + '.json'), 'utf8'))
    .map((word) => word.normalize(form));
  if (words.length !== 2048 || new Set(words).size !== 2048) {
    throw new Error(name + ': expected 2048 distinct words');
  }
  fs.writeFileSync(path.join(out, name + '.txt'), words.join('\n') + '\n');
}
JS
echo "Word lists written to $OUT"

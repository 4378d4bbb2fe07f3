#!/usr/bin/env node
// Writes tests/data/zxcvbn/corpus.json, the passwords on which the strength estimator is compared
// with the reference package: common passwords and words with their usual disguises, random
// texts, keyboard walks, dates, l33t, repeats, sequences, non-ASCII texts, long texts, and some
// with user inputs. Deterministic (fixed seed); reads only the committed estimator data.
//   node scripts/generate-zxcvbn-corpus.js
'use strict';
const fs = require('fs');
const zlib = require('zlib');
const path = require('path');

const root = path.join(__dirname, '..');
const dataDir = path.join(root, 'src', 'business_logic', 'services', 'strength', 'zxcvbn_data');
const lists = {};
// The word lists are stored compressed behind their length in four bytes (see generate-zxcvbn-data.js).
const packed = fs.readFileSync(path.join(dataDir, 'frequency_lists.z'));
for (const block of zlib.inflateSync(packed.subarray(4)).toString('utf8').trim().split('\n\n')) {
  const [name, ...words] = block.split('\n');
  lists[name] = words;
}
const graphs = JSON.parse(fs.readFileSync(path.join(dataDir, 'adjacency_graphs.json'), 'utf8'));

// mulberry32
let seed = 0x5eed1234;
function random() {
  seed |= 0; seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const int = (n) => Math.floor(random() * n);
const pick = (array) => array[int(array.length)];
const pad = (n, width) => String(n).padStart(width, '0');
const capitalise = (w) => w.charAt(0).toUpperCase() + w.slice(1);
const reverse = (w) => w.split('').reverse().join('');

const corpus = [];
const seen = new Set();
function add(password, userInputs) {
  const key = JSON.stringify([password, userInputs || []]);
  if (seen.has(key)) return;
  seen.add(key);
  corpus.push(userInputs ? { password, userInputs } : { password });
}

// Common passwords, words and names, plain and disguised.
for (let r = 0; r < 40; r++) add(lists.passwords[r]);
for (let n = 0; n < 60; n++) add(lists.passwords[int(lists.passwords.length)]);
for (const name of ['english_wikipedia', 'female_names', 'surnames', 'us_tv_and_film', 'male_names']) {
  for (let n = 0; n < 12; n++) add(pick(lists[name]));
}
const disguises = [
  capitalise, (w) => w.toUpperCase(), reverse, (w) => w + int(100), (w) => w + '!', (w) => capitalise(w) + pad(int(10000), 4),
  (w) => w.slice(0, -1) + w.slice(-1).toUpperCase(), (w) => w + w, (w) => '#' + w + '#',
  (w) => w.split('').map((c) => (random() < 0.5 ? c.toUpperCase() : c)).join(''),
];
for (let n = 0; n < 120; n++) {
  const word = pick(lists[pick(['passwords', 'english_wikipedia', 'female_names', 'surnames', 'us_tv_and_film'])]);
  add(pick(disguises)(word));
}
for (let n = 0; n < 60; n++) {
  const words = [];
  const count = 2 + int(4);
  for (let w = 0; w < count; w++) words.push(pick(lists.english_wikipedia.slice(0, 5000)));
  add(words.join(pick(['', ' ', '-', '.', '_'])));
}

// Random texts over several alphabets and lengths.
const alphabets = [
  'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', '0123456789',
  'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789',
  '!"#$%&\'()*+,-./:;<=>?@[\\]^_`{|}~ abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789',
  'abcdefghijklmnopqrstuvwxyz0123456789@!$%',
];
for (let n = 0; n < 160; n++) {
  const alphabet = pick(alphabets);
  const length = 1 + int(n < 120 ? 24 : 49);
  let text = '';
  for (let c = 0; c < length; c++) text += alphabet[int(alphabet.length)];
  add(text);
}

// Keyboard walks: classics, then walks along the graphs with a few turns.
for (const walk of ['qwerty', 'qwertyuiop', 'asdfgh', 'asdfghjkl;', 'zxcvbn', 'zxcvbnm,./', '1qaz2wsx', 'qazwsx', 'qweasdzxc',
  '!QAZ2wsx', 'QWERTY', '!@#$%^&*', '1234qwer', 'poiuytrewq', 'mnbvcxz', '147258369', '789456123', '159753', '0147852',
  '963.', 'aoeuidhtns', 'pyfgcrl', ';qjkxbmwvz', 'qwerty123', 'Qwerty!2', 'zaq12wsx', 'xsw21qaz', '1q2w3e4r5t', 'q1w2e3r4']) {
  add(walk);
}
const graphNames = Object.keys(graphs);
for (let n = 0; n < 70; n++) {
  const graph = graphs[pick(graphNames)];
  const keys = Object.keys(graph);
  let key = pick(keys);
  let text = key;
  let direction = int(8);
  const length = 3 + int(12);
  while (text.length < length) {
    if (random() < 0.3) direction = int(graph[key].length);
    const neighbour = graph[key][direction % graph[key].length];
    if (!neighbour) { direction = int(graph[key].length); continue; }
    const next = neighbour[random() < 0.2 && neighbour.length > 1 ? 1 : 0];
    text += next;
    key = graph[next] ? next : neighbour[0];
    if (!graph[key]) break;
  }
  add(random() < 0.3 ? text + int(100) : text);
}

// Dates and years, alone and inside words.
const separators = ['', '', '/', '-', '.', '_', ' ', '\\'];
for (let n = 0; n < 110; n++) {
  const year = 1900 + int(160);
  const month = 1 + int(12);
  const day = 1 + int(31);
  const sep = pick(separators);
  const y = random() < 0.5 ? String(year) : pad(year % 100, 2);
  const d = random() < 0.5 ? pad(day, 2) : String(day);
  const m = random() < 0.5 ? pad(month, 2) : String(month);
  const forms = [[d, m, y], [m, d, y], [y, m, d], [y, d, m]];
  const date = pick(forms).join(sep);
  const r = random();
  add(r < 0.5 ? date : r < 0.75 ? pick(lists.female_names) + date : capitalise(pick(lists.english_wikipedia)) + sep + date);
}
for (let n = 0; n < 30; n++) add(pick(lists.male_names) + (1900 + int(150)));
add('19891990199120002015'); add('2015_06_04'); add('1/1/91'); add('11/11/1991'); add('31.12.1999'); add('0229');

// l33t.
const l33t = { a: ['4', '@'], b: ['8'], c: ['(', '{', '[', '<'], e: ['3'], g: ['6', '9'], i: ['1', '!', '|'],
  l: ['1', '|', '7'], o: ['0'], s: ['$', '5'], t: ['+', '7'], x: ['%'], z: ['2'] };
for (let n = 0; n < 110; n++) {
  const word = pick(lists[pick(['passwords', 'english_wikipedia', 'surnames'])].slice(0, 8000));
  const rate = 0.3 + random() * 0.7;
  let text = word.split('').map((c) => (l33t[c] && random() < rate ? pick(l33t[c]) : c)).join('');
  if (random() < 0.3) text = capitalise(text);
  if (random() < 0.3) text += int(1000);
  add(text);
}
for (const word of ['p@ssw0rd', 'P@$$w0rd', '1337', 'l33t', '$3cur1ty', 'c0mpu+3r', 'h4ck3r', '4dm1n', 'm0nk3y!',
  'tr0ub4dor&3', 'Tr0ub4dour&3', '<00|<13', '|3|21', '5!|\\/!@', '%3n0n', '2ombi3', '9r3a7', '(0ff33', '1|1|1', '!!!l33t']) add(word);

// Repeats and sequences.
for (let n = 0; n < 50; n++) {
  const unit = pick(['a', 'ab', 'abc', '1', '12', '123', 'x!', pick(lists.english_wikipedia.slice(0, 2000)), String(int(1000))]);
  add(unit.repeat(2 + int(5)) + (random() < 0.3 ? pick(['', '1', 'z', '!']) : ''));
}
for (const text of ['aaa', 'aaaaaaaaaa', 'aabaab', 'aabaabaabaab', 'abcabcabc', '111111', '12341234', 'zzzzzzzz1',
  'ab\nab\nab', 'a\na\na\na', 'abcdef', 'ABCDEF', 'zyxwvu', '13579', '9753', '02468', 'acegi', '7654321', 'abcdb975zy',
  'aceace', 'ΑΒΓΔΕΖ', 'абвгд', 'ｱｲｳｴｵ', 'abcxyz', 'zyxcba', '0123456789', 'XYZ', 'mnopq123']) add(text);
for (let n = 0; n < 40; n++) {
  const start = 33 + int(90);
  const step = pick([1, 1, 2, 3, -1, -2, 5, 6]);
  const length = 3 + int(8);
  let text = '';
  for (let c = 0; c < length; c++) text += String.fromCharCode(Math.max(32, Math.min(126, start + c * step)));
  add(text);
}

// Non-ASCII.
for (const text of ['mötley', 'Mötley Crüe', 'straße', 'STRASSE', 'пароль', 'Пароль123', 'пароль', '密码', '密码123456',
  'パスワード', 'كلمة السر', 'סיסמה', 'कूटशब्द', 'ελληνικά', 'ΣΊΣΥΦΟΣ', 'ΟΔΥΣΣΕΥΣ', 'σίσυφος', 'Σ', 'AΣ', 'AΣb', 'İstanbul',
  'istanbul', 'İİİ', 'I\u0307stanbul', 'café', 'cafe\u0301', 'Ǆungla', 'ǅ', 'ﬀﬁﬂ', 'Ω', 'K', 'Å', '😀', '😀😀😀', 'abc😀def',
  '🔐password🔐', '𐐀𐐨', 'e\u00a0e\u00a0e', '1\u00a02\u00a02000', '12\u200b12\u200b1999', '１２３４５６', 'ｐａｓｓｗｏｒｄ',
  'Ünïcödé-Pässwörd', 'Ἀθῆναι', 'ÀÉÎÕÜ', 'ØÆÅ', 'ĳsselmeer', 'Ĳssel', 'der Maßstab', 'Ᾰ', 'ŉ', '\u2028\u2028', 'tab\ttab\ttab']) add(text);
const nonAscii = 'àâæçéèêëîïôœùûüÿñßøåäöÀÂÆÇÉÈÊËÎÏÔŒÙÛÜŸÑØÅÄÖαβγδεζηθικλμνξοπρστυφχψωΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩабвгдежзийклмнопрстуфхцчшщъыьэюяАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ€£¥§°';
for (let n = 0; n < 60; n++) {
  let text = '';
  const length = 2 + int(16);
  for (let c = 0; c < length; c++) text += random() < 0.6 ? nonAscii[int(nonAscii.length)] : alphabets[4][int(alphabets[4].length)];
  add(text);
}

// Long texts, over 50 characters.
for (let n = 0; n < 30; n++) {
  let text = '';
  const length = 50 + int(60);
  while (text.length < length) {
    text += random() < 0.5 ? pick(lists.english_wikipedia.slice(0, 3000)) : alphabets[4][int(alphabets[4].length)];
  }
  add(text);
}
add('a'.repeat(50)); add('a'.repeat(80)); add('correcthorsebatterystaple'.repeat(3));

// The words that JavaScript objects inherit.
for (const text of ['constructor', 'Constructor1', 'rotcurtsnoc', 'c0nstructor', '__proto__', '__PROTO__x', 'xconstructorx',
  'toString', 'hasownproperty', 'valueof', 'constructorconstructor']) add(text);
add('constructor', ['constructor']);
add('__proto__', ['__proto__']);

// With user inputs, as the account list gives them: hosts, name, login.
const hosts = ['example.com', 'mail.google.com', 'www.impots.gouv.fr', 'github.com', 'localhost', ''];
for (let n = 0; n < 70; n++) {
  const first = pick(lists.female_names.concat(lists.male_names));
  const last = pick(lists.surnames);
  const host = pick(hosts);
  const name = pick([capitalise(last), 'Banque ' + capitalise(first), host.split('.')[0], 'Société Générale', '']);
  const login = pick([first + '.' + last, first[0] + last, first + int(100), '']);
  const inputs = [host, name].concat(login ? [login] : []);
  const password = pick([
    () => first + int(1000), () => capitalise(last) + '!', () => host.split('.')[0] + pad(int(100), 2),
    () => login + '2024', () => name.toLowerCase().replace(/ /g, ''), () => reverse(first), () => 'S0ciété', () => first + last,
  ])();
  add(password, inputs);
}

// Every length from 0 up, for the edges of the ranges.
add('');
for (let length = 1; length <= 12; length++) add('x7Kq2!mZ9@Lp'.slice(0, length));

fs.writeFileSync(path.join(root, 'tests', 'data', 'zxcvbn', 'corpus.json'),
  '[\n' + corpus.map((entry) => JSON.stringify(entry)).join(',\n') + '\n]\n');
console.log(`${corpus.length} passwords`);

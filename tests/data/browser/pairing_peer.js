// Browser extensions that pair one after the other, played by node with the npm package "ws": each
// has its own identifier and key, opens its own connection (a browser that starts or wakes up
// connects anew), hands over its set-up link, answers with the code the application shows, and
// reads the vault list once paired.
//
// It talks to the test that started it through its standard streams, one JSON object per line:
// it writes {"ask": "setupLink", "link": ...} and reads {"code": ...}; at the end it writes
// {"ask": "finished", "outcomes": [...]}, one outcome per extension ("paired", or what went wrong).
// Usage: node pairing_peer.js <first port> <port count> <extensions>
'use strict';

const readline = require('readline');
const WebSocket = require('ws');
const sodium = require('libsodium-wrappers');

const [firstPort, portCount, extensions] = process.argv.slice(2).map(Number);

const incoming = [];
const waiting = [];
readline.createInterface({input: process.stdin}).on('line', (line) => {
  const message = JSON.parse(line);
  if (waiting.length) waiting.shift()(message); else incoming.push(message);
});
function ask(question) {
  process.stdout.write(JSON.stringify(question) + '\n');
  return incoming.length ? Promise.resolve(incoming.shift()) : new Promise((resolve) => waiting.push(resolve));
}

// The first-version text cipher, from its documentation.
const PREFIX = 'formatT001';
const B64 = () => sodium.base64_variants.ORIGINAL;
function cipherKey(key64) {
  return sodium.crypto_generichash(32, sodium.from_string('vornalis first-version text cipher'), key64);
}
function encrypt(text, key64) {
  const nonce = sodium.randombytes_buf(24);
  const box = sodium.crypto_aead_xchacha20poly1305_ietf_encrypt(
      sodium.from_string(text), sodium.from_string(PREFIX), null, nonce, cipherKey(key64));
  return PREFIX + '-' + sodium.to_base64(nonce, B64()) + '-' + sodium.to_base64(box, B64());
}
function decrypt(cipherText, key64) {
  const [, nonce, box] = cipherText.split('-');
  return sodium.to_string(sodium.crypto_aead_xchacha20poly1305_ietf_decrypt(
      null, sodium.from_base64(box, B64()), sodium.from_string(PREFIX), sodium.from_base64(nonce, B64()),
      cipherKey(key64)));
}

// One connection: the frames it receives, in order.
function connect(port) {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket('ws://localhost:' + port);
    const frames = [];
    const waiters = [];
    socket.on('message', (data) => {
      const text = data.toString();
      if (waiters.length) waiters.shift()(text); else frames.push(text);
    });
    const next = () => frames.length ? Promise.resolve(frames.shift()) : new Promise((r) => waiters.push(r));
    socket.once('open', () => resolve({socket, next}));
    socket.once('error', reject);
  });
}

// The application: the first port of the range that greets as it does.
async function findApplication() {
  for (let port = firstPort; port < firstPort + portCount; ++port) {
    let connection;
    try {
      connection = await connect(port);
    } catch (error) {
      continue;
    }
    if (await connection.next() === 'Vornalis') return connection;
    connection.socket.close();
  }
  throw new Error('the application answers on no port of the range');
}

async function pairOne(index) {
  const connection = await findApplication();
  const authorizationId = 'busy-browser-' + index;
  const key = sodium.randombytes_buf(64);
  let requestId = 0;
  const request = async (body) => {
    const id = ++requestId;
    connection.socket.send(JSON.stringify({authorizationId, encryptedRequest: encrypt(JSON.stringify(body), key),
      requestId: id}));
    for (;;) {
      const frame = JSON.parse(await connection.next());
      if ('encryptedMessage' in frame) continue; // a pushed message
      if (frame.requestId !== id) return 'answer to another request: ' + JSON.stringify(frame);
      if (!('encryptedResponse' in frame)) return 'refused: ' + JSON.stringify(frame);
      return JSON.parse(decrypt(frame.encryptedResponse, key));
    }
  };
  const link = 'vornalis://browser-setup?authorizationId=' + authorizationId + '&secretKey=' +
      encodeURIComponent(sodium.to_base64(key, B64())) + '&name=Busy' + index;
  const {code} = await ask({ask: 'setupLink', link});
  const verified = await request({request: 'verifySetupCode', code});
  let outcome = 'paired';
  if (typeof verified === 'string') {
    outcome = 'code ' + verified;
  } else if (verified.isVerified !== true) {
    outcome = 'code not verified: ' + JSON.stringify(verified);
  } else {
    const list = await request({request: 'getVaultListContent'});
    if (typeof list === 'string' || !Array.isArray(list.persoVaults)) outcome = 'not served once paired: ' + JSON.stringify(list);
  }
  connection.socket.close();
  return outcome;
}

(async () => {
  await sodium.ready;
  const outcomes = [];
  for (let i = 0; i < extensions; ++i) {
    try {
      outcomes.push(await pairOne(i));
    } catch (error) {
      outcomes.push('failed: ' + String(error && error.message || error));
    }
  }
  process.stdout.write(JSON.stringify({ask: 'finished', outcomes}) + '\n');
  process.exit(0);
})();

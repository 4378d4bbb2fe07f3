// A browser extension played by node with the npm package "ws": it finds the application on the
// loopback, pairs by set-up link and by the alternative sealed-box way, reads and writes the vaults,
// and checks that web pages are refused and that a revoked browser is dropped.
//
// It talks to the test that started it through its standard streams, one JSON object per line:
// it writes {"ask": ...} lines and reads {"code": ...} / {"publicKey": ...} / {"done": ...} lines.
// Usage: node extension_peer.js <first port> <port count> <account name> <login> <password>
'use strict';

const crypto = require('crypto');
const readline = require('readline');
const WebSocket = require('ws');
const sodium = require('libsodium-wrappers');

const [firstPort, portCount, accountName, accountLogin, accountPassword] = process.argv.slice(2);

// --- Talking to the test
const incoming = [];
const waiting = [];
readline.createInterface({input: process.stdin}).on('line', (line) => {
  const message = JSON.parse(line);
  if (waiting.length) waiting.shift()(message); else incoming.push(message);
});
function fromTest() {
  return incoming.length ? Promise.resolve(incoming.shift()) : new Promise((resolve) => waiting.push(resolve));
}
function ask(question) {
  process.stdout.write(JSON.stringify(question) + '\n');
  return fromTest();
}
function check(condition, what) {
  if (!condition) throw new Error('check failed: ' + what);
}

// --- The first-version text cipher, from its documentation
const PREFIX = 'formatT001';
const B64 = () => sodium.base64_variants.ORIGINAL;
function cipherKey(key64) {
  return sodium.crypto_generichash(32, sodium.from_string('vornalis first-version text cipher'), key64);
}
function encryptWithNonce(text, key64, nonce) {
  const box = sodium.crypto_aead_xchacha20poly1305_ietf_encrypt(
      sodium.from_string(text), sodium.from_string(PREFIX), null, nonce, cipherKey(key64));
  return PREFIX + '-' + sodium.to_base64(nonce, B64()) + '-' + sodium.to_base64(box, B64());
}
function encrypt(text, key64) {
  return encryptWithNonce(text, key64, sodium.randombytes_buf(24));
}
function decrypt(cipherText, key64) {
  const [prefix, nonce, box] = cipherText.split('-');
  check(prefix === PREFIX, 'cipher text prefix');
  return sodium.to_string(sodium.crypto_aead_xchacha20poly1305_ietf_decrypt(
      null, sodium.from_base64(box, B64()), sodium.from_string(PREFIX), sodium.from_base64(nonce, B64()),
      cipherKey(key64)));
}

// --- One-time codes (RFC 6238, SHA-1, 6 digits, 30 s)
function base32(text) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = 0, value = 0;
  const out = [];
  for (const c of text.toUpperCase().replace(/[=\s]/g, '')) {
    value = (value << 5) | alphabet.indexOf(c);
    bits += 5;
    if (bits >= 8) { bits -= 8; out.push((value >> bits) & 0xff); }
  }
  return Buffer.from(out);
}
function totpAt(secret, seconds) {
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(seconds / 30)));
  const mac = crypto.createHmac('sha1', base32(secret)).update(counter).digest();
  const offset = mac[mac.length - 1] & 0x0f;
  return String((mac.readUInt32BE(offset) & 0x7fffffff) % 1000000).padStart(6, '0');
}

// --- A connection that keeps what it receives
class Connection {
  constructor(socket) {
    this.socket = socket;
    this.frames = [];
    this.waiters = [];
    this.closed = new Promise((resolve) => socket.on('close', () => resolve(true)));
    socket.on('message', (data) => {
      const text = data.toString();
      if (this.waiters.length) this.waiters.shift()(text); else this.frames.push(text);
    });
  }
  static open(port, options) {
    return new Promise((resolve, reject) => {
      const socket = new WebSocket('ws://localhost:' + port, options);
      const connection = new Connection(socket);
      socket.once('open', () => resolve(connection));
      socket.once('error', reject);
    });
  }
  next(timeoutMs = 30000) {
    if (this.frames.length) return Promise.resolve(this.frames.shift());
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no frame within ' + timeoutMs + ' ms')), timeoutMs);
      this.waiters.push((text) => { clearTimeout(timer); resolve(text); });
    });
  }
  send(object) { this.socket.send(JSON.stringify(object)); }
}

// An extension: its identifier, its key, its connection.
class Extension {
  constructor(authorizationId, connection) {
    this.authorizationId = authorizationId;
    this.key = sodium.randombytes_buf(64);
    this.connection = connection;
    this.requestId = 0;
    this.pushed = [];
  }
  keyBase64() { return sodium.to_base64(this.key, B64()); }
  // The whole answer frame of an encrypted request (pushed messages are set aside).
  async sendRaw(request) {
    const requestId = ++this.requestId;
    this.connection.send({authorizationId: this.authorizationId, encryptedRequest: encrypt(JSON.stringify(request), this.key),
      requestId});
    for (;;) {
      const frame = JSON.parse(await this.connection.next());
      if ('encryptedMessage' in frame) { this.pushed.push(JSON.parse(decrypt(frame.encryptedMessage, this.key))); continue; }
      check(frame.requestId === requestId, 'answer to request ' + requestId + ': ' + JSON.stringify(frame));
      return frame;
    }
  }
  async request(request) {
    const frame = await this.sendRaw(request);
    check('encryptedResponse' in frame, 'encrypted answer to ' + JSON.stringify(request) + ': ' + JSON.stringify(frame));
    return JSON.parse(decrypt(frame.encryptedResponse, this.key));
  }
  verify(code) { return this.request({request: 'verifySetupCode', code}); }
}

async function findApplication() {
  for (let port = Number(firstPort); port < Number(firstPort) + Number(portCount); ++port) {
    let connection;
    try {
      connection = await Connection.open(port);
    } catch (error) {
      continue;
    }
    if (await connection.next() === 'Vornalis') return {port, connection};
    connection.socket.close();
  }
  throw new Error('the application answers on no port of the range');
}

function findAccount(items, name) {
  for (const item of items) {
    if (item.type === 'account' && item.name === name) return item;
    if (item.type === 'folder') {
      const found = findAccount(item.children, name);
      if (found) return found;
    }
  }
  return null;
}

async function main() {
  await sodium.ready;
  // The cipher as documented, on the documentation's own vector.
  const vectorKey = Uint8Array.from({length: 64}, (_, i) => i);
  const vectorNonce = Uint8Array.from({length: 24}, (_, i) => i);
  check(encryptWithNonce('hello', vectorKey, vectorNonce) ===
      'formatT001-AAECAwQFBgcICQoLDA0ODxAREhMUFRYX-iJAQtJf/mhknKhIB0RvC0mXHMI+j', 'documented cipher vector');

  const {port, connection} = await findApplication();
  const extension = new Extension('node-extension', connection);
  const link = 'vornalis://browser-setup?authorizationId=' + extension.authorizationId + '&secretKey=' +
      encodeURIComponent(extension.keyBase64()) + '&name=NodeBrowser';

  // Three wrong codes end the pairing; the right code is refused afterwards.
  const {code} = await ask({ask: 'setupLink', link});
  const wrong = code === '000000' ? '111111' : '000000';
  for (let attempt = 0; attempt < 3; ++attempt) {
    check((await extension.verify(wrong)).isVerified === false, 'wrong code ' + attempt);
  }
  const refused = await extension.sendRaw({request: 'verifySetupCode', code});
  check(refused.error === 'unauthorized_client', 'fourth attempt refused: ' + JSON.stringify(refused));

  // A new link, the right code.
  const second = await ask({ask: 'setupLink', link});
  check((await extension.verify(second.code)).isVerified === true, 'right code');

  // Vaults and trees.
  const list = await extension.request({request: 'getVaultListContent'});
  check(Array.isArray(list.persoVaults) && Array.isArray(list.proVaults), 'vault list shape');
  check(JSON.stringify(Object.keys(list)) === '["persoVaults","proVaults"]', 'vault list key order');
  const vault = list.persoVaults[0];
  check(JSON.stringify(Object.keys(vault)) === '["id","name","isLocked","children","ownedSharedVaultIds"]',
      'vault key order');
  check(vault.isLocked === false, 'vault unlocked');
  const account = findAccount(vault.children, accountName);
  check(account && account.hasTotp && account.pwdLength === accountPassword.length && !('password' in account),
      'account in tree: ' + JSON.stringify(account));

  // Credentials and one-time code.
  const credentials = await extension.request({request: 'getAccountCredentials', vaultId: vault.id, accountId: account.id});
  check(credentials.login === accountLogin && credentials.password === accountPassword, 'credentials');
  const totp = await extension.request({request: 'getAccountTotp', vaultId: vault.id, accountId: account.id});
  const now = Math.floor(Date.now() / 1000);
  const secret = (await ask({ask: 'totpSecret'})).secret;
  check([now - 30, now, now + 30].some((t) => totpAt(secret, t) === totp.totp), 'one-time code ' + totp.totp);
  check(totp.remainingSeconds >= 1 && totp.remainingSeconds <= 30, 'remaining seconds');

  // Create an account, then update it.
  const created = await extension.request({request: 'createAccountInVault', vaultId: vault.id,
    url: 'https://created.example/path?x=1', login: 'new-user', password: 'first-password'});
  check(created.success === true, 'created');
  const afterCreation = await extension.request({request: 'getVaultListContent'});
  const createdAccount = findAccount(afterCreation.persoVaults[0].children, 'created.example');
  check(createdAccount && createdAccount.redirectUrls[0] === 'https://created.example', 'created account in tree');
  const updated = await extension.request({request: 'updateAccountInVault', vaultId: vault.id, accountId: createdAccount.id,
    newPassword: 'second-password'});
  check(updated.success === true, 'updated');
  const newCredentials = await extension.request({request: 'getAccountCredentials', vaultId: vault.id,
    accountId: createdAccount.id});
  check(newCredentials.password === 'second-password' && newCredentials.login === 'new-user', 'updated credentials');

  // The alternative way: the material sealed for the key the application shows.
  const {publicKey} = await ask({ask: 'alternativeSetup'});
  const alternative = new Extension('node-alternative', await Connection.open(port));
  check(await alternative.connection.next() === 'Vornalis', 'greeting');
  const material = sodium.to_base64(sodium.crypto_box_seal(sodium.from_string(JSON.stringify({
    authorizationId: alternative.authorizationId, secretKey: alternative.keyBase64(), browserName: 'NodeAlternative'})),
  sodium.from_base64(publicKey, B64())), B64());
  alternative.connection.send({request: 'startAppSetup', requestId: 1, encryptedSetupMaterial: material});
  check(await alternative.connection.next() === '{"requestId":1,"encryptedResponse":"true"}', 'material accepted');
  alternative.requestId = 1;
  const alternativeCode = (await fromTest()).code;
  check((await alternative.verify(alternativeCode)).isVerified === true, 'alternative code');
  check(Array.isArray((await alternative.request({request: 'getVaultListContent'})).persoVaults), 'alternative served');

  // A web page cannot connect.
  let pageConnected = true;
  try {
    (await Connection.open(port, {origin: 'https://evil.example'})).socket.close();
  } catch (error) {
    pageConnected = false;
  }
  check(!pageConnected, 'web page refused');

  // Revocation: told, disconnected, refused afterwards.
  await ask({ask: 'revoke', authorizationId: extension.authorizationId});
  const revokedFrame = JSON.parse(await extension.connection.next());
  check(JSON.parse(decrypt(revokedFrame.encryptedMessage, extension.key)).msgFromApp === 'revoked', 'revoked message');
  check(await extension.connection.closed, 'connection closed');
  extension.connection = await Connection.open(port);
  check(await extension.connection.next() === 'Vornalis', 'greeting after revocation');
  const afterRevocation = await extension.sendRaw({request: 'getVaultListContent'});
  check(afterRevocation.error === 'unauthorized_client', 'revoked browser refused');

  extension.connection.socket.close();
  alternative.connection.socket.close();
  process.stdout.write(JSON.stringify({ask: 'finished'}) + '\n');
  process.exit(0);
}

main().catch((error) => {
  process.stderr.write(String(error && error.stack || error) + '\n');
  process.exit(1);
});

// A browser extension that connects to the application again and again, as one does when it
// starts or wakes up: each attempt opens a WebSocket connection with the npm package "ws" and
// waits for the application's greeting.
//
// It writes one JSON line: the outcome of each attempt, in order ("connected", or what went
// wrong).
// Usage: node extension_connects.js <port> <attempts>
'use strict';

const WebSocket = require('ws');

const [port, attempts] = process.argv.slice(2).map(Number);

function attempt() {
  return new Promise((resolve) => {
    const socket = new WebSocket('ws://localhost:' + port);
    const settle = (outcome) => {
      clearTimeout(timer);
      socket.removeAllListeners();
      socket.on('error', () => {});
      socket.terminate();
      resolve(outcome);
    };
    const timer = setTimeout(() => settle('no greeting within 5 s'), 5000);
    socket.once('message', (data) => settle(data.toString() === 'Vornalis' ? 'connected' : 'greeted otherwise'));
    socket.once('error', (error) => settle('error: ' + error.message));
    socket.once('close', () => settle('closed before the greeting'));
  });
}

(async () => {
  const outcomes = [];
  for (let i = 0; i < attempts; ++i) outcomes.push(await attempt());
  process.stdout.write(JSON.stringify(outcomes) + '\n');
})();

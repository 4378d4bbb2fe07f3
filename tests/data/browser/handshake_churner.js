// A local program that holds connections to the browser link without ever starting a WebSocket
// handshake, and opens a new one whenever one of them is closed.
//
// It writes one JSON line {"opened": n, "closed": m} every 100 ms, and ends when its standard
// input ends.
// Usage: node handshake_churner.js <port> <connections>
'use strict';

const net = require('net');

const [port, connections] = process.argv.slice(2).map(Number);
let opened = 0;
let closed = 0;

function open() {
  ++opened;
  const socket = net.connect({port, host: '127.0.0.1'});
  socket.on('error', () => {});
  socket.on('data', () => {});
  socket.on('close', () => {
    ++closed;
    open();
  });
}

for (let i = 0; i < connections; ++i) open();
setInterval(() => process.stdout.write(JSON.stringify({opened, closed}) + '\n'), 100);
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();

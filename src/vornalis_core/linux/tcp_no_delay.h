#pragma once
// Every request to a server is an exchange awaited before the next one. A socket that holds back a
// request's last bytes until the server has acknowledged its first ones (Nagle's algorithm) waits,
// on each request whose body follows its header, for the server's delayed acknowledgement: up to
// 40 ms a request. The toolkit's HTTP stack gives no access to its sockets, so once the process
// asks for it, every TCP socket it connects sends without that delay, as common HTTP clients do.
namespace vornalis {

void sendWithoutDelayOnEveryTcpConnection();

} // namespace vornalis

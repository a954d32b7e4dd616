#pragma once

#include <asio/ip/tcp.hpp>
#include <optional>
#include <sys/types.h>

namespace pixmoth::http {

// Who owns the socket at the other end of an accepted loopback connection: `peer` is that
// socket's own address, `local` the accepted socket's. Nothing when no live socket of this
// machine has that address pair (a closed or foreign peer).
std::optional<uid_t> peerOwner(const asio::ip::tcp::endpoint& peer, const asio::ip::tcp::endpoint& local);

// The two ways of finding it: the kernel's socket diagnostics, and the text tables in /proc,
// which every kernel has.
std::optional<uid_t> peerOwnerBySocketDiag(const asio::ip::tcp::endpoint& peer, const asio::ip::tcp::endpoint& local);
std::optional<uid_t> peerOwnerByProcTable(const asio::ip::tcp::endpoint& peer, const asio::ip::tcp::endpoint& local);

} // namespace pixmoth::http

#include "http/PeerOwner.h"

#include "core/UniqueFd.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <array>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace pixmoth::http {

namespace {

using asio::ip::tcp;

// Only a socket that a program still holds (it has an inode) can read a reply, and only a full
// socket knows its owner: what is left after a close reports uid 0, which must never pass for root.
bool hasOwner(int state, unsigned long inode)
{
    return inode != 0 && state != TCP_TIME_WAIT && state != TCP_CLOSE && state != TCP_LISTEN;
}

// The address's bytes in network order, as the kernel keeps them: 4 for IPv4, 16 for IPv6.
std::array<unsigned char, 16> addressBytes(const asio::ip::address& address, std::size_t& length)
{
    std::array<unsigned char, 16> bytes{};
    if (address.is_v4()) {
        const auto v4 = address.to_v4().to_bytes();
        std::memcpy(bytes.data(), v4.data(), v4.size());
        length = v4.size();
    } else {
        const auto v6 = address.to_v6().to_bytes();
        std::memcpy(bytes.data(), v6.data(), v6.size());
        length = v6.size();
    }
    return bytes;
}

std::optional<uid_t> askSocketDiag(int family, const tcp::endpoint& peer, const tcp::endpoint& local)
{
    core::UniqueFd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (netlink.get() < 0)
        return std::nullopt;
    const timeval wait{ 1, 0 };
    ::setsockopt(netlink.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message = {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = std::uint8_t(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // The peer's socket: its source is the peer's address, its destination ours.
    message.request.id.idiag_sport = htons(peer.port());
    message.request.id.idiag_dport = htons(local.port());
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    std::size_t length = 0;
    auto bytes = addressBytes(peer.address(), length);
    std::memcpy(message.request.id.idiag_src, bytes.data(), length);
    bytes = addressBytes(local.address(), length);
    std::memcpy(message.request.id.idiag_dst, bytes.data(), length);

    sockaddr_nl kernel = {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel)
        != ssize_t(sizeof message))
        return std::nullopt;

    alignas(nlmsghdr) char reply[8192];
    const ssize_t received = ::recv(netlink.get(), reply, sizeof reply, 0);
    if (received <= 0)
        return std::nullopt;
    // The first message answers: the socket asked about, or an error.
    auto* header = reinterpret_cast<nlmsghdr*>(reply);
    if (size_t(received) < sizeof(nlmsghdr) || header->nlmsg_len > size_t(received)
        || header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return std::nullopt;
    const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
    if (found->id.idiag_sport != htons(peer.port()) || found->id.idiag_dport != htons(local.port())
        || !hasOwner(found->idiag_state, found->idiag_inode))
        return std::nullopt;
    return uid_t(found->idiag_uid);
}

// An address as /proc/net/tcp{,6} prints it: each 32-bit word of the network-order bytes
// read in this machine's order, in hexadecimal; then ":" and the port.
QByteArray procAddress(const unsigned char* bytes, std::size_t length, unsigned short port)
{
    QByteArray text;
    for (std::size_t i = 0; i < length; i += 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, bytes + i, 4);
        text += QByteArray::number(word, 16).rightJustified(8, '0');
    }
    return (text + ':' + QByteArray::number(port, 16).rightJustified(4, '0')).toUpper();
}

QByteArray procAddress(const asio::ip::address& address, unsigned short port, bool asV6)
{
    std::size_t length = 0;
    auto bytes = addressBytes(address, length);
    if (asV6 && length == 4) {
        // An IPv6 socket reaching an IPv4 address shows it mapped: ::ffff:a.b.c.d.
        const auto mapped = asio::ip::make_address_v6(asio::ip::v4_mapped, address.to_v4()).to_bytes();
        std::memcpy(bytes.data(), mapped.data(), mapped.size());
        length = mapped.size();
    }
    return procAddress(bytes.data(), length, port);
}

std::optional<uid_t> searchProcTable(const QString& table, const QByteArray& source, const QByteArray& destination)
{
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file is generated as it is read; read it whole in one go.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
        if (fields.size() < 10 || fields[1] != source || fields[2] != destination)
            continue;
        bool stateOk = false;
        bool uidOk = false;
        bool inodeOk = false;
        const int state = fields[3].toInt(&stateOk, 16);
        const uid_t uid = uid_t(fields[7].toULong(&uidOk));
        const unsigned long inode = fields[9].toULong(&inodeOk);
        if (!stateOk || !uidOk || !inodeOk || !hasOwner(state, inode))
            return std::nullopt;
        return uid;
    }
    return std::nullopt;
}

} // namespace

std::optional<uid_t> peerOwnerBySocketDiag(const tcp::endpoint& peer, const tcp::endpoint& local)
{
    if (peer.address().is_v6())
        return askSocketDiag(AF_INET6, peer, local);
    return askSocketDiag(AF_INET, peer, local);
}

std::optional<uid_t> peerOwnerByProcTable(const tcp::endpoint& peer, const tcp::endpoint& local)
{
    if (peer.address().is_v4()) {
        if (auto uid = searchProcTable(QStringLiteral("/proc/net/tcp"), procAddress(peer.address(), peer.port(), false),
                procAddress(local.address(), local.port(), false)))
            return uid;
    }
    return searchProcTable(QStringLiteral("/proc/net/tcp6"), procAddress(peer.address(), peer.port(), true),
        procAddress(local.address(), local.port(), true));
}

std::optional<uid_t> peerOwner(const tcp::endpoint& peer, const tcp::endpoint& local)
{
    if (auto uid = peerOwnerBySocketDiag(peer, local))
        return uid;
    return peerOwnerByProcTable(peer, local);
}

} // namespace pixmoth::http

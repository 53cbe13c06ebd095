#include "linux/reachability.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace ovix::mp::host {

int32_t ReachabilityOf(const SInterfaceFacts* interfaces, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (interfaces[i].up && !interfaces[i].loopback && interfaces[i].ipv4) return 1;
    }
    return 0;
}

bool CReachability::Open() {
    socket_ =
        CUniqueFd(::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!socket_.Valid()) return false;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (::bind(socket_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        socket_ = CUniqueFd();
        return false;
    }
    return true;
}

bool CReachability::Drain() {
    bool came = false;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::recv(socket_.Get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        // A full socket lost notices: the status is read afresh anyway.
        if (n < 0 && errno == ENOBUFS) {
            came = true;
            continue;
        }
        if (n <= 0) return came;
        came = true;
    }
}

int32_t CReachability::CurrentStatus() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return 0;
    std::vector<SInterfaceFacts> facts;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        SInterfaceFacts f;
        f.up = (a->ifa_flags & IFF_UP) != 0 && (a->ifa_flags & IFF_RUNNING) != 0;
        f.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        f.ipv4 = a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET;
        facts.push_back(f);
    }
    ::freeifaddrs(list);
    return ReachabilityOf(facts.data(), facts.size());
}

}  // namespace ovix::mp::host

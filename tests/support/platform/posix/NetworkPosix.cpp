/*
 * Returns the first IPv4 address of the machine's interfaces that is not a 127.x loopback address.
 * It returns an empty string when there is none or the interface list cannot be read. The list
 * from getifaddrs is owned by a unique_ptr whose deleter calls freeifaddrs on every return.
 */
#include "tests/support/platform/Network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <memory>
#include <netinet/in.h>

namespace qv::test {
namespace {

struct AddressListDeleter {
    void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

// The dotted form of an IPv4 interface address; empty for other kinds.
std::string Ipv4Text(const ifaddrs& entry) {
    if (!entry.ifa_addr || entry.ifa_addr->sa_family != AF_INET)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry.ifa_addr);
    ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    return text;
}

} // namespace

std::string NonLoopbackAddress() {
    ifaddrs* first = nullptr;
    if (::getifaddrs(&first) != 0)
        return {};
    const std::unique_ptr<ifaddrs, AddressListDeleter> list(first);
    for (const ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        const std::string text = Ipv4Text(*entry);
        if (!text.empty() && text.rfind("127.", 0) != 0)
            return text;
    }
    return {};
}

} // namespace qv::test

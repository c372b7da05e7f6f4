#pragma once
// The network interfaces of this machine, as tests see them.

#include <string>

namespace qv::test {

// An IPv4 address of this machine outside the loopback net (127.x), in dotted
// form; empty when the machine has none.
std::string NonLoopbackAddress();

} // namespace qv::test

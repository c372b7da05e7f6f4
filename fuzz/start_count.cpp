// The log's start counter file ("count" in the state folder).

#include "FuzzCheck.h"
#include "common/platform/StartCounter.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = qv::platform::ParseStartCount(qv::fuzz::Bytes(data, size));
    if (value) {
        // What the counter writes back must read as the same value.
        const auto again = qv::platform::ParseStartCount(std::to_string(*value) + "\n");
        qv::fuzz::Require(again == value, "start count does not read back");
    }
    return 0;
}

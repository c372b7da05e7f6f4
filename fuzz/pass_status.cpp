// The status file of the last pass ("last-pass.json" in the state folder),
// which the configuration program and --status read.

#include "FuzzCheck.h"
#include "reports/PassStatus.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::PassStatus status;
    try {
        status = qv::PassStatusFromJson(qv::fuzz::Bytes(data, size));
    } catch (const qv::PassStatusError&) {
        return 0; // refused in German: fine
    }
    // What was read writes out and reads back as the same status.
    const std::string once = qv::PassStatusToJson(status);
    const std::string twice = qv::PassStatusToJson(qv::PassStatusFromJson(once));
    qv::fuzz::Require(once == twice, "status does not read back", once);
    qv::PassStatusText(status);
    qv::PassStatusSummary(status);
    return 0;
}

// The profile test run's JSON report, which the configuration program reads
// from the service program's output.

#include "FuzzCheck.h"
#include "reports/DryRunReport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::DryRunReport report;
    try {
        report = qv::DryRunReportFromJson(qv::fuzz::Bytes(data, size));
    } catch (const qv::DryRunFormatError&) {
        return 0; // refused in German: fine
    }
    // What was read writes out and reads back as the same report.
    const std::string once = qv::DryRunReportToJson(report);
    const std::string twice = qv::DryRunReportToJson(qv::DryRunReportFromJson(once));
    qv::fuzz::Require(once == twice, "report does not read back", once);
    qv::DryRunReportText(report);
    return 0;
}

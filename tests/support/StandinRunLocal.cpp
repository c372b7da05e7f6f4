// The stand-in as a child of the test program.

#include "tests/support/StandinRun.h"

#include "tests/support/platform/ChildProcess.h"
#include "tests/support/platform/Environment.h"

#include <chrono>
#include <optional>
#include <stdexcept>

namespace qv::test {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kStopTimeout = std::chrono::seconds(5);

std::string ProgramPath() {
    if (const auto env = EnvValue("QV_IX_STANDIN"); env && !env->empty())
        return *env;
#ifdef QV_IX_STANDIN_PATH
    return QV_IX_STANDIN_PATH;
#else
    throw std::runtime_error("ix-standin: QV_IX_STANDIN ist nicht gesetzt");
#endif
}

class LocalRun final : public StandinRun {
public:
    explicit LocalRun(std::vector<std::string> argv) {
        process_.emplace(std::move(argv), OutputToPipe{});
        address_ = process_->ReadLine(kStartTimeout).value_or("");
        process_->CloseOutput(); // later output goes nowhere; the stand-in ignores SIGPIPE
    }
    ~LocalRun() override {
        process_->RequestStop();
        process_->Wait(kStopTimeout);
        // ~ChildProcess kills and reaps a stand-in that did not end in time.
    }
    const std::string& Address() const override { return address_; }

private:
    std::optional<ChildProcess> process_;
    std::string address_;
};

} // namespace

std::unique_ptr<StandinRun> StartStandinRun(int port, const std::filesystem::path& dataDir,
                                            const std::vector<std::string>& args) {
    std::vector<std::string> argv{ProgramPath(), "--listen", "127.0.0.1:" + std::to_string(port),
                                  "--data", dataDir.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<LocalRun>(std::move(argv));
}

} // namespace qv::test

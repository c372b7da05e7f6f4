// The stand-in started by the stand-in broker (tests/windows/gui), which the
// test's command line runs around a Windows test program under Wine; its
// address comes in QV_STANDIN_BROKER. The data folder is the broker's: the
// test's folder only names it, so that a restart finds the same archive.

#include "tests/support/StandinRun.h"

#include "tests/support/StandinHttp.h"
#include "tests/support/platform/Environment.h"

#include <stdexcept>

namespace qv::test {
namespace {

std::string BrokerUrl() {
    const auto url = EnvValue("QV_STANDIN_BROKER");
    if (!url || url->empty())
        throw std::runtime_error("ix-standin: QV_STANDIN_BROKER ist nicht gesetzt "
                                 "(die Tests laufen mit tests/windows/gui/standin-broker)");
    return *url;
}

class BrokerRun final : public StandinRun {
public:
    BrokerRun(std::string broker, const std::string& answer) : broker_(std::move(broker)) {
        const auto lineEnd = answer.find('\n');
        id_ = answer.substr(0, lineEnd);
        address_ = lineEnd == std::string::npos ? std::string() : answer.substr(lineEnd + 1);
    }
    ~BrokerRun() override {
        try {
            HttpExchange(broker_ + "/stop?id=" + id_, &kNoBody);
        } catch (const std::runtime_error&) {
            // The broker ends every stand-in it started when the test ends.
        }
    }
    const std::string& Address() const override { return address_; }

private:
    inline static const std::string kNoBody;
    std::string broker_;
    std::string id_;
    std::string address_;
};

} // namespace

std::unique_ptr<StandinRun> StartStandinRun(int port, const std::filesystem::path& dataDir,
                                            const std::vector<std::string>& args) {
    std::string request = std::to_string(port) + "\n" + dataDir.string() + "\n";
    for (const auto& arg : args)
        request += arg + "\n";
    const std::string broker = BrokerUrl();
    return std::make_unique<BrokerRun>(broker, HttpExchange(broker + "/start", &request));
}

} // namespace qv::test

#include "common/platform/PlatformFactory.h"

namespace qv::platform {

namespace {

class NoServiceManager final : public ServiceManager {
public:
    std::unique_ptr<ServiceHandle> Open(const std::string&, ServiceAccess,
                                        std::chrono::steady_clock::time_point) override {
        return nullptr;
    }
};

} // namespace

std::unique_ptr<ServiceManager> MakeServiceManager() {
    return std::make_unique<NoServiceManager>();
}

} // namespace qv::platform

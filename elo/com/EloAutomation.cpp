// The ELO desktop client's automation object over the late-bound automation
// of the platform: each member one call by name. Where no automation exists
// (off Windows) no client can be created.

#include "elo/com/EloAutomation.h"

#include "common/platform/Automation.h"

#include <cmath>

namespace qv::elo {

namespace {

using platform::AutomationArguments;
using platform::AutomationNull;
using platform::AutomationObject;
using platform::AutomationValue;

// An answer as the client's integer: empty is 0, true is -1, a floating
// number is rounded, a text must hold a decimal number.
std::int32_t IntegerOf(const AutomationValue& value) {
    if (value.IsEmpty() || value.Holds<AutomationNull>())
        return 0;
    if (value.Holds<bool>())
        return std::get<bool>(value.Get()) ? -1 : 0;
    if (value.Holds<double>())
        return static_cast<std::int32_t>(std::lround(std::get<double>(value.Get())));
    return static_cast<std::int32_t>(value.AsInteger());
}

class EloClientObject final : public EloAutomation {
public:
    explicit EloClientObject(std::shared_ptr<AutomationObject> client)
        : client_(std::move(client)) {}

    std::int32_t GetEntryId(std::int32_t index) override {
        return IntegerOf(client_->Call("GetEntryId", {index}));
    }
    std::int32_t SelectView(std::int32_t view) override {
        return IntegerOf(client_->Call("SelectView", {view}));
    }
    void BringToFront() override { client_->Call("BringToFront"); }
    std::int32_t DoSelArcTree(std::int32_t mode, const std::string& caption, std::int32_t options,
                              std::int32_t flags) override {
        return IntegerOf(client_->Call("DoSelArcTree", {mode, caption, options, flags}));
    }
    std::int32_t PrepareObjectEx(std::int32_t& objId, std::int32_t mode,
                                 std::int32_t flags) override {
        AutomationArguments arguments{{objId, true}, {mode, false}, {flags, false}};
        const AutomationValue answer = client_->Call("PrepareObjectEx", arguments);
        objId = IntegerOf(arguments[0].value);
        return IntegerOf(answer);
    }
    std::int32_t ObjTypeEx() override { return IntegerOf(client_->Get("ObjTypeEx")); }
    std::int32_t ObjMainParent() override { return IntegerOf(client_->Get("ObjMainParent")); }

private:
    std::shared_ptr<AutomationObject> client_;
};

// Creates through the platform's automation at each call, so that a
// replaced automation is used.
class PlatformEloAutomation final : public EloAutomationFactory {
public:
    bool Available() const override { return platform::CurrentAutomation().Available(); }
    std::unique_ptr<EloAutomation> Create(const std::string& progId) override {
        try {
            return std::make_unique<EloClientObject>(
                platform::CurrentAutomation().CreateObject(progId));
        } catch (const std::exception&) {
            return nullptr;
        }
    }
};

} // namespace

std::unique_ptr<EloAutomationFactory>& InstanceSlot(platform::InstanceOf<EloAutomationFactory>) {
    static std::unique_ptr<EloAutomationFactory> instance =
        std::make_unique<PlatformEloAutomation>();
    return instance;
}

EloAutomationFactory& CurrentEloAutomation() {
    return *InstanceSlot(platform::InstanceOf<EloAutomationFactory>{});
}

} // namespace qv::elo

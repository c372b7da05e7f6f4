#pragma once
// The ELO desktop client's automation object with the members the programs
// call, and where such objects come from. The platform's implementation
// maps each member to one late-bound call of the platform's automation
// (common/platform/Automation.h: COM on Windows, nothing elsewhere).

#include "common/platform/Override.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::elo {

// The client's automation object. Every member may throw when the client
// fails.
class EloAutomation {
public:
    virtual ~EloAutomation() = default;
    virtual std::int32_t GetEntryId(std::int32_t index) = 0;
    virtual std::int32_t SelectView(std::int32_t view) = 0;
    virtual void BringToFront() = 0;
    // Lets the user pick an entry of the archive tree; its id, 0 or less when
    // none was picked.
    virtual std::int32_t DoSelArcTree(std::int32_t mode, const std::string& caption,
                                      std::int32_t options, std::int32_t flags) = 0;
    // Loads the entry as the current object; the automation takes the id by
    // reference.
    virtual std::int32_t PrepareObjectEx(std::int32_t& objId, std::int32_t mode,
                                         std::int32_t flags) = 0;
    // Type and main parent of the current object.
    virtual std::int32_t ObjTypeEx() = 0;
    virtual std::int32_t ObjMainParent() = 0;
};

// Creates the client's automation object.
class EloAutomationFactory {
public:
    virtual ~EloAutomationFactory() = default;
    // Whether this system can have an ELO desktop client to drive (it has
    // the automation the client offers); without it Create never succeeds.
    virtual bool Available() const = 0;
    // The object registered as `progId` ("Elo.professional", "Elo.office");
    // nothing when it cannot be created.
    virtual std::unique_ptr<EloAutomation> Create(const std::string& progId) = 0;
};

// The process-wide factory: the client's objects created by the platform's
// automation, each member one late-bound call. Replaced for a scope with
// platform::Override<elo::EloAutomationFactory>.
EloAutomationFactory& CurrentEloAutomation();
std::unique_ptr<EloAutomationFactory>& InstanceSlot(platform::InstanceOf<EloAutomationFactory>);

} // namespace qv::elo

#include "elo/U_ELOClient.h"

#include "common/U_misc.h"

#include <algorithm>

namespace qv {

namespace {

struct Edition {
    std::int32_t number; // as ActiveEloClient names it
    const char* progId;
    bool professional;
};
constexpr Edition kEditions[] = {
    {1, "Elo.professional", true},
    {2, "Elo.office", false},
};

constexpr const char* kDestinationCaption = "Bitte wählen Sie das Ablageziel";
// PrepareObjectEx's answer for an entry that could be loaded.
constexpr std::int32_t kPrepared = 2;
constexpr std::int32_t kDocumentType = 254;
// GetEntryId's and SelectView's answer when no entry is shown.
constexpr std::int32_t kNone = -1;

// The client shows an entry, after switching to its first view if need be.
bool ShowsAnEntry(elo::EloAutomation& elo) {
    return elo.GetEntryId(kNone) != kNone || elo.SelectView(0) != kNone;
}

} // namespace

TEloClient::TEloClient() = default;

TEloClient::TEloClient(elo::EloAutomationFactory& factory) : factory_(&factory) {}

TEloClient::~TEloClient() = default;

elo::EloAutomationFactory& TEloClient::Factory() const {
    return factory_ ? *factory_ : elo::CurrentEloAutomation();
}

bool TEloClient::Available() const {
    return Factory().Available();
}

std::uint8_t TEloClient::Start() {
    elo_.reset();
    isRunning = false;
    const std::int32_t active = ActiveEloClient();
    const auto edition = std::find_if(std::begin(kEditions), std::end(kEditions),
                                      [&](const Edition& e) { return e.number == active; });
    if (edition == std::end(kEditions))
        return kNoClient;
    isProf = edition->professional;
    std::uint8_t result = kFailed;
    try {
        elo_ = Factory().Create(edition->progId);
        if (elo_)
            result = ShowsAnEntry(*elo_) ? kStarted : kNoView;
    } catch (...) {
        result = kFailed;
    }
    isRunning = result == kStarted;
    if (!isRunning)
        elo_.reset();
    return result;
}

std::int32_t TEloClient::setDest() {
    if (!elo_)
        return -1;
    try {
        elo_->BringToFront();
    } catch (...) {
        // Picking works without the client in front.
    }
    try {
        std::int32_t id = elo_->DoSelArcTree(0, kDestinationCaption, 1, 0);
        if (id > 0 && elo_->PrepareObjectEx(id, 0, 0) == kPrepared &&
            elo_->ObjTypeEx() == kDocumentType)
            id = elo_->ObjMainParent();
        return id;
    } catch (...) {
        return -1;
    }
}

} // namespace qv

#pragma once
// TEloClient: the ELO desktop client, driven through its automation object:
// started on the edition that has a user logged in, and asked for a storage
// target in its archive tree.

#include "elo/com/EloAutomation.h"

#include <cstdint>
#include <memory>

namespace qv {

class TEloClient {
public:
    // What Start answers.
    static constexpr std::uint8_t kStarted = 0;
    static constexpr std::uint8_t kNoClient = 1; // no edition has a user logged in
    static constexpr std::uint8_t kFailed = 2;   // the automation failed
    static constexpr std::uint8_t kNoView = 3;   // the client shows no entry

    // The automation object comes from the platform's factory, asked at Start.
    TEloClient();
    // ... from `factory`, which outlives the client (tests, the configurator).
    explicit TEloClient(elo::EloAutomationFactory& factory);
    // Releases the automation object.
    ~TEloClient();
    TEloClient(const TEloClient&) = delete;
    TEloClient& operator=(const TEloClient&) = delete;

    // Whether this system can have a client to drive at all (its automation
    // exists on Windows only).
    bool Available() const;
    // Connects to the client whose edition has a user logged in (professional
    // before office) and makes sure it shows an entry; one of the answers
    // above. Only kStarted keeps the object.
    std::uint8_t Start();
    // Lets the user pick the storage target in the client's archive tree:
    // the folder's id (a picked document gives its main parent), 0 or less
    // when none was picked, -1 when the client failed.
    std::int32_t setDest();

    bool isProf = true;
    bool isRunning = false;

private:
    elo::EloAutomationFactory& Factory() const;

    // Null: the platform's factory.
    elo::EloAutomationFactory* factory_ = nullptr;
    std::unique_ptr<elo::EloAutomation> elo_;
};

} // namespace qv

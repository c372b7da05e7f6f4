#pragma once
// One running Indexserver stand-in, however it was started: a child of the
// test on Linux, or through the stand-in broker (tests/windows/gui) for a
// Windows test under Wine, which cannot start Linux programs itself.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

class StandinRun {
public:
    virtual ~StandinRun() = default; // ends the stand-in
    // Its address line, http://127.0.0.1:PORT.
    virtual const std::string& Address() const = 0;
};

// Starts the stand-in on `port` (0: any free one) with `dataDir` and the
// further start arguments; throws std::runtime_error when it does not come up.
std::unique_ptr<StandinRun> StartStandinRun(int port, const std::filesystem::path& dataDir,
                                            const std::vector<std::string>& args);

} // namespace qv::test

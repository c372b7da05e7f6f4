#pragma once
// Runs the Indexserver stand-in (tools/ix-standin) for a test: starts it on a
// free loopback port with its own data folder, reads back what it archived
// and steers its fault injection through the admin endpoints. Needs no test
// framework: the benchmarks start the stand-in with it too.

#include "tests/support/StandinRun.h"
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

struct StandinObjKey {
    std::string id, name;
    std::vector<std::string> values;
};

struct StandinEntry {
    int objId = 0;
    std::string parentId, maskId, name, xDateIso, desc, fileName, ext, storedPath;
    std::uintmax_t size = 0;
    std::vector<StandinObjKey> objKeys;
    std::vector<std::string> notes;
};

struct StandinAsCall {
    std::string name, param1, query;
};

struct StandinFolder {
    int id = 0;
    std::string name;
    int parentId = 0;
};

// Searches of findFirstSords: still open, opened and closed (findClose) since
// the start.
struct StandinSearches {
    int open = 0, opened = 0, closed = 0;
};

class StandinProcess {
public:
    // Starts build/bin/ix-standin (path from the QV_IX_STANDIN env or the
    // CMake-defined QV_IX_STANDIN_PATH; under Wine through the broker) with a fresh temporary data
    // folder unless dataDir is given; waits for the address line (10 s max). The start arguments
    // are those of the QV_STANDIN_ARGS env (split at blanks), then `extraArgs`. Throws
    // std::runtime_error when the program does not come up.
    explicit StandinProcess(std::vector<std::string> extraArgs = {},
                            std::filesystem::path dataDir = {});
    ~StandinProcess(); // ends it, removes temp data
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    std::string BaseUrl() const; // http://127.0.0.1:PORT
    std::string IxUrl() const;   // BaseUrl() + "/ix-Archiv/"
    std::string AsUrl() const;   // BaseUrl() + "/as-Archiv"
    const std::filesystem::path& DataDir() const;
    int Port() const { return port_; }

    std::vector<StandinEntry> Entries() const;
    std::vector<StandinAsCall> AsCalls() const;
    std::vector<StandinFolder> Folders() const; // in setup order
    StandinSearches Searches() const;
    // Requests received per SOAP operation since the start; finished uploads
    // count as "upload".
    std::map<std::string, int> Calls() const;
    void SetFaults(const std::vector<std::string>& rules);
    void RefuseLogin(bool on);
    void RefuseUploads(bool on);
    // The stand-in forgets its sessions (tickets), as after a restart.
    void ForgetSessions();
    void Restart(); // same data folder and port if free

private:
    void Start(int port);
    void Stop();
    std::string AdminGet(const std::string& path) const;
    void AdminPost(const std::string& path, const std::string& body) const;

    std::vector<std::string> extraArgs_;
    std::optional<TempFolder> ownDataDir_;
    std::filesystem::path dataDir_;
    std::unique_ptr<StandinRun> run_;
    int port_ = 0;
    std::string baseUrl_;
};

} // namespace qv::test

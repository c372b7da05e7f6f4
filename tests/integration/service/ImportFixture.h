#pragma once
// A service folder for end-to-end import tests: a David directory store, a
// Config.xml with the profiles a test describes, an Indexserver stand-in, and
// the real service program to run one pass.

#include "tests/support/ServiceSetup.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/Environment.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

// Which build of the service a test runs: the Linux one against the David
// store, or the Windows one under Wine against the COM double of David,
// filled from the same store (QV_WINDOWS_BUILD names the Windows build; the
// Windows cases skip without it).
enum class ServiceSide { Linux, Windows };

// "Linux" or "Windows", for the names of cases run on both.
std::string SideName(const testing::TestParamInfo<ServiceSide>& info);

class ImportFixture : public testing::Test {
protected:
    explicit ImportFixture(ServiceSide side = ServiceSide::Linux);
    ~ImportFixture() override;
    void SetUp() override;

    // Starts the stand-in (extra arguments as for ix-standin).
    void StartStandin(std::vector<std::string> args = {});
    StandinProcess& Standin() { return *standin_; }

    std::filesystem::path Root() const { return root_; }
    std::filesystem::path StoreFolder(const std::string& folder) const;
    std::filesystem::path TempRoot() const { return root_ / "temp"; }

    // Writes an e-mail (and a sidecar when `sidecar` is not empty) into a
    // store folder.
    void AddMail(const std::string& folder, const std::string& fileName, const MailSetup& mail,
                 const std::string& sidecar = {});
    void AddFax(const std::string& folder, const std::string& fileName,
                const std::string& sidecar = {});
    // The element files of a store folder (sidecars left out), sorted.
    std::vector<std::string> Elements(const std::string& folder) const;
    // The files of a profile's temporary folder but its mark, sorted.
    std::vector<std::string> TempFiles(const std::string& profileFolder) const;

    // Writes Config.xml with these profiles; `password` is the clear text.
    void WriteConfig(const std::vector<ProfileSetup>& profiles, const std::string& password = "elo",
                     const std::string& timeoutSec = "20");
    // Global/ELO/IX/AcceptInvalidCertificates of the next WriteConfig.
    void SetAcceptInvalidCertificates(bool on) { acceptInvalidCertificates_ = on; }
    // Global/ELO/IX/Connections of the next WriteConfig; 0 leaves it out.
    void SetConnections(int count) { connections_ = count; }
    // Runs `qv_Inbridge_service --once` and returns its exit code.
    int RunOnce();
    // Runs the service program with `args` (and --config-dir) to its end,
    // its standard input from `input` when given; its exit code. What it printed is in Output().
    int RunProgram(std::vector<std::string> args, const std::filesystem::path& input = {});
    std::string Output() const;
    // Moves an element (and its sidecar) from one store folder to another, as
    // an administrator does in the David client.
    void MoveStoreElement(const std::string& from, const std::string& to,
                          const std::string& fileName);
    // The messages of the log files, without date and time, in order.
    std::vector<std::string> LogMessages() const;
    // Lines of the log that contain `part`.
    std::vector<std::string> LogLinesWith(const std::string& part) const;

private:
    int RunWindowsProgram(std::vector<std::string> args, const std::filesystem::path& input);

    ServiceSide side_;
    // A folder of its own for every run: ctest runs the cases of one program
    // at once with other stand-in arguments.
    TempFolder folder_{"qv_import"};
    std::filesystem::path root_ = folder_.Path();
    ScopedEnv stateDir_{"QV_INBRIDGE_STATE_DIR", (root_ / "state").string()};
    std::unique_ptr<StandinProcess> standin_;
    bool acceptInvalidCertificates_ = false;
    int connections_ = 0;
};

} // namespace qv::test

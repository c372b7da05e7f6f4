#pragma once
// Starts the real qv_Inbridge_service program with its output captured in a
// file; kills it if the test leaves it running. Tests that include this define
// QV_BIN_DIR (qv_add_gtest does).

#include "tests/support/platform/ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

class ServiceProgram {
public:
    // Standard input comes from `inputFile` when it is given.
    ServiceProgram(std::vector<std::string> args, const std::filesystem::path& outputFile,
                   const std::filesystem::path& inputFile = {})
        : process_(WithProgram(std::move(args)), OutputToFile{outputFile, inputFile}) {}

    void RequestStop() const { process_.RequestStop(); }
    void Kill() const { process_.Kill(); }

    // Exit code (128 + signal for a killed program), or -1 when it did not end
    // within `limit`.
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        return process_.Wait(limit).value_or(-1);
    }

private:
    static std::vector<std::string> WithProgram(std::vector<std::string> args) {
        args.insert(args.begin(), std::string(QV_BIN_DIR) + "/qv_Inbridge_service");
        return args;
    }

    ChildProcess process_;
};

} // namespace qv::test

#pragma once
// Command line of ix-standin.

#include "Faults.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qv::standin {

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    std::filesystem::path dataDir;
    std::string ixBase = "/ix-Archiv";
    std::string asBase = "/as-Archiv";
    bool encoded = false;
    std::vector<FaultRule> faults;
    bool refuseLogin = false;
    bool refuseUploads = false;
    int ticketLifetimeSec = -1; // -1: from the setup file
    std::string hashPassword;   // --hash-password: print a setup entry and exit
};

// Throws std::invalid_argument with a readable reason.
Options ParseOptions(const std::vector<std::string>& args);
std::string Usage();

} // namespace qv::standin

#pragma once
// A temporary service folder with a Config.xml, and a reader for the log lines
// the service wrote into it.

#include "tests/support/TempFolder.h"
#include "tests/support/platform/Environment.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {

class ServiceFolder {
public:
    explicit ServiceFolder(const std::string& name, int intervalMin = 5, int logLevel = 2)
        : folder_("qv_" + name), root_(folder_.Path()) {
        std::filesystem::create_directories(root_ / "state");
        WriteConfig(intervalMin, logLevel);
    }
    std::string Dir() const { return root_.string() + "/"; }
    std::filesystem::path LogDir() const { return root_ / "log"; }

    // `relativeFolders`: the log and temporary folders are given relative to
    // the folder of Config.xml ("log", "temp").
    void WriteConfig(int intervalMin, int logLevel, bool relativeFolders = false) const {
        std::ofstream(root_ / "Config.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<qvInbridge><Global>"
               "<ELO><IX><User/><Password/><WSDL/></IX></ELO>"
               "<Service><IntervalMin>"
            << intervalMin
            << "</IntervalMin></Service>"
               "<TempFileFolder>"
            << (relativeFolders ? std::string("temp") : (root_ / "temp").string())
            << "</TempFileFolder>"
               "<Log><Folder>"
            << (relativeFolders ? std::string("log") : LogDir().string())
            << "</Folder><Level>" << logLevel
            << "</Level></Log>"
               "</Global><profiles/></qvInbridge>\n";
    }

    // The messages of every log file, in file order, without date and time.
    std::vector<std::string> LogMessages() const {
        std::vector<std::string> messages;
        std::error_code ec;
        if (!std::filesystem::is_directory(LogDir(), ec))
            return messages;
        for (const auto& entry : std::filesystem::directory_iterator(LogDir())) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::string line;
            bool header = true;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (header) {
                    header = false;
                    continue;
                }
                const auto pos = line.find(" : ");
                messages.push_back(pos == std::string::npos ? line : line.substr(pos + 3));
            }
        }
        return messages;
    }

private:
    TempFolder folder_;
    std::filesystem::path root_;
    ScopedEnv stateDir_{"QV_INBRIDGE_STATE_DIR", (root_ / "state").string()};
};

} // namespace qv::test

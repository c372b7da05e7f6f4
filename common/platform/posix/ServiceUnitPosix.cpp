#include "common/platform/ServiceUnit.h"

#include <cstdlib>
#include <fstream>
#include <vector>

namespace qv::platform {

namespace {

// The words of an ExecStart value as systemd splits them: blanks separate,
// double quotes group, a backslash escapes the next character and "%%" is a
// percent sign.
std::vector<std::string> ExecWords(const std::string& value) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            word += value[++i];
            inWord = true;
        } else if (c == '%' && i + 1 < value.size() && value[i + 1] == '%') {
            word += '%';
            ++i;
            inWord = true;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

} // namespace

std::string UnitDirectory() {
    const char* overridden = std::getenv("QV_INBRIDGE_UNIT_DIR");
    return overridden && *overridden ? overridden : "/etc/systemd/system";
}

std::optional<std::string> InstalledServiceConfigDir(const std::string& serviceName) {
    std::ifstream unit(UnitDirectory() + "/" + serviceName + ".service");
    const std::string key = "ExecStart=";
    for (std::string line; std::getline(unit, line);) {
        if (line.rfind(key, 0) != 0)
            continue;
        const auto words = ExecWords(line.substr(key.size()));
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i] == "--config-dir")
                return words[i + 1];
    }
    return std::nullopt;
}

} // namespace qv::platform

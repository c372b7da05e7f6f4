/*
 * Finds the systemd unit file of a named service and reads its configuration folder from that
 * file. UnitFolders gives the folders to search, a fixed list or the colon-separated list in
 * QV_INBRIDGE_UNIT_DIR. InstalledUnitFile returns the first "<name>.service" that exists in them,
 * in order. InstalledServiceConfigDir scans that file's ExecStart lines, split by ExecWords, for
 * the word after "--config-dir". UnitDirectory is simply the first folder.
 */
#include "common/platform/SystemdUnits.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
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
        // A backslash that ends the value has no next character, so it falls through and is kept
        // as itself.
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

std::vector<UnitFolder> UnitFolders() {
    const char* overridden = std::getenv("QV_INBRIDGE_UNIT_DIR");
    if (!overridden || !*overridden)
        return {{"/etc/systemd/system", false},
                {"/run/systemd/system", false},
                {"/usr/local/lib/systemd/system", false},
                {"/usr/lib/systemd/system", true},
                {"/lib/systemd/system", true}};
    std::vector<UnitFolder> folders;
    const std::string list = overridden;
    // Start runs up to list.size() inclusive so the last segment is taken; empty segments are
    // skipped, so "a::b:" gives "a" (false) and "b" (true).
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        if (end > start)
            folders.push_back({list.substr(start, end - start), !folders.empty()});
        start = end + 1;
    }
    return folders;
}

std::string UnitDirectory() {
    const auto folders = UnitFolders();
    return folders.empty() ? "/etc/systemd/system" : folders.front().path;
}

std::optional<std::string> InstalledUnitFile(const std::string& serviceName) {
    for (const auto& folder : UnitFolders()) {
        const auto file = std::filesystem::path(folder.path) / (serviceName + ".service");
        std::error_code ec;
        // An error while checking counts as absent and the search goes on.
        if (std::filesystem::exists(file, ec))
            return file.string();
    }
    return std::nullopt;
}

std::optional<std::string> InstalledServiceConfigDir(const std::string& serviceName) {
    const auto file = InstalledUnitFile(serviceName);
    if (!file)
        return std::nullopt;
    std::ifstream unit(*file);
    const std::string key = "ExecStart=";
    for (std::string line; std::getline(unit, line);) {
        if (line.rfind(key, 0) != 0)
            continue;
        const auto words = ExecWords(line.substr(key.size()));
        // The last word cannot take a value, and the first match in the file wins.
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i] == "--config-dir")
                return words[i + 1];
    }
    return std::nullopt;
}

} // namespace qv::platform

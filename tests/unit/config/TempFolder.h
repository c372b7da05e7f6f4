/*
 * Gives each test a private folder created by mkdtemp under the system temp directory and deleted
 * with all its contents when the TempFolder goes out of scope. Copying is disabled, so only one
 * object ever removes the folder. Free helpers read or write a whole file as raw bytes and build
 * fixture paths below QV_SOURCE_DIR.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace qv::test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qv_config_XXXXXX").string();
        // mkdtemp overwrites the trailing XXXXXX inside the buffer it is given, so the pattern
        // must be a mutable string and is read back afterwards.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        FPath = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(FPath, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    std::string File(const std::string& name) const { return (FPath / name).string(); }

private:
    std::filesystem::path FPath;
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string Fixture(const std::string& name) {
    return std::string(QV_SOURCE_DIR) + "/tests/fixtures/config/" + name;
}

} // namespace qv::test

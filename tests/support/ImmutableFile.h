#pragma once
// A file that nobody, root included, can rename or delete while the object
// lives (the immutable flag of chattr), for tests of a David folder that
// refuses to give up an element. Needs root and a file system that knows the
// flag; where it cannot be set, `Held()` is false and the test skips.

#include <filesystem>

namespace qv::test {

class ImmutableFile {
public:
    explicit ImmutableFile(std::filesystem::path file);
    ~ImmutableFile();
    ImmutableFile(ImmutableFile&& other) noexcept;
    ImmutableFile& operator=(ImmutableFile&&) = delete;
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool Held() const { return held_; }

private:
    std::filesystem::path file_;
    bool held_ = false;
};

} // namespace qv::test

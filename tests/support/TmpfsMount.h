#pragma once
// A small tmpfs mounted on a folder while the object lives, for tests that
// need a disk that fills up or a second file system. Mounting needs root
// rights; where it fails, `Mounted()` is false and the test skips.

#include <cstdint>
#include <filesystem>

namespace qv::test {

class TmpfsMount {
public:
    // Creates `folder` if needed and mounts a tmpfs of `bytes` bytes on it.
    TmpfsMount(std::filesystem::path folder, std::uint64_t bytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool Mounted() const { return mounted_; }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

} // namespace qv::test

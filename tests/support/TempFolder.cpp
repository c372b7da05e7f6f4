/*
 * Creates a uniquely named folder under the system temporary folder, open to its owner only, and
 * removes it with all contents on destruction unless Keep was called. Before removal, owner rights
 * are added throughout the tree, so folders a test made unreadable or unwritable can still be
 * emptied.
 */
#include "tests/support/TempFolder.h"

#include "common/PathText.h"

#include <random>
#include <stdexcept>

namespace qv::test {

namespace fs = std::filesystem;

namespace {

std::string RandomSuffix() {
    static std::mt19937_64 generator{std::random_device{}()};
    constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // kDigits holds 36 characters plus the terminating NUL, so sizeof is 37 and the picked index
    // runs from 0 to 35.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kDigits - 2);
    std::string suffix;
    for (int i = 0; i < 8; ++i)
        suffix += kDigits[pick(generator)];
    return suffix;
}

// Gives back the rights a test took away, so that everything can be removed.
void RestoreOwnerRights(const fs::path& folder) {
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Symlinks are skipped because permissions would follow them to targets outside the
        // folder; each subfolder gets its rights before increment descends into it.
        if (!it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
}

} // namespace

TempFolder::TempFolder(const std::string& prefix) {
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / (prefix + "_" + RandomSuffix());
        // create_directory returns false when the name already exists, so a collision simply tries
        // another suffix.
        if (fs::create_directory(candidate)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace);
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("Kein temporärer Ordner in " + TextOfPath(base) + " anlegbar.");
}

fs::path TempFolder::operator/(const std::string& name) const {
    return path_ / PathFromText(name);
}

std::string TempFolder::File(const std::string& name) const {
    return TextOfPath(*this / name);
}

TempFolder::~TempFolder() {
    if (keep_)
        return;
    RestoreOwnerRights(path_);
    std::error_code ec;
    fs::remove_all(path_, ec);
}

} // namespace qv::test

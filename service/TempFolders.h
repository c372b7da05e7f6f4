#pragma once
// The temporary folders of a pass: the root (Global/TempFileFolder) must keep
// clear of the folders whose content exists nowhere else, and below it the
// pass empties only folders it created and marked as its own.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {

// A folder the temporary root must neither be nor contain, and, when
// `noneInside` is set, must not lie inside either.
struct GuardedFolder {
    // Its name in messages ("der David-Ablage").
    std::string role;
    std::string path;
    bool noneInside = false;
};

// Why the temporary root must not be used, as a German sentence; nothing when
// it may. Paths are compared after resolving ".", ".." and symbolic links;
// empty guarded paths are skipped.
std::optional<std::string> TempRootRefusal(const std::string& tempRoot,
                                           const std::vector<GuardedFolder>& guarded);

// Makes `folder` an empty folder of the pass: created (with missing parents)
// and marked when it is missing; emptied when it carries the mark; marked
// when it exists empty. A folder without the mark that holds anything, a
// symbolic link or a file is left alone. The folder is made accessible to the
// service's user only. Returns the German reason when the folder cannot be
// used.
std::optional<std::string> PrepareProfileTempFolder(const std::string& folder);

// Removes what one element left in a prepared folder (its extracted files),
// keeping the mark; errors are ignored, the next pass empties it again.
void ClearProfileTempFolder(const std::string& folder);

// Removes these files of a prepared folder where they are still there; errors
// are ignored, the next pass empties the folder anyway.
void RemoveTempFiles(const std::vector<std::string>& files);

// A new folder of the system's temporary folder that only this user may use,
// removed with everything in it when the object goes. For runs that must not
// touch the pass's own temporary folders.
class PrivateTempFolder {
public:
    // Throws std::runtime_error (German) when it cannot be created.
    explicit PrivateTempFolder(const std::string& prefix);
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // Removes what is in it, keeping the folder; errors are ignored.
    void Clear() const;

private:
    std::string path_;
};

// The name of the mark file in a folder the pass created.
inline constexpr const char* kTempFolderMark = ".qv_Inbridge-temp";

} // namespace qv

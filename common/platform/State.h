#pragma once
// The service's machine-wide state: the folder that holds the start counter,
// the instance lock and the import journal, and the lock that lets only one
// instance of the service work at a time.

#include <memory>
#include <optional>
#include <string>

namespace qv::platform {

// The state folder: QV_INBRIDGE_STATE_DIR when set, else the platform's place
// for service state (/var/lib/qv_Inbridge on Linux). Not created here.
std::string StateFolder();

// Creates the state folder when it is missing and checks that it can be
// written to. Returns 0 or the system's error number.
int PrepareStateFolder();

// When this process runs as root and the state folder belongs to another
// user (the service's account): that user's name, or number when it has
// none. Files root made there would be closed to the service.
std::optional<std::string> ForeignStateFolderOwner();

// Creates `fileName` readable and writable by its owner only when it is
// missing; an existing file keeps its permissions. Returns 0 or the system's
// error number.
int CreatePrivateFile(const std::string& fileName);

// The exclusive lock of this machine's service state, held while the object
// lives and released by the system when the process ends, however it ends.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
};

struct InstanceLockAttempt {
    // Set when the lock was taken.
    std::unique_ptr<InstanceLock> lock;
    // 0 when the lock is held elsewhere or was taken; else the error number
    // of opening the lock file.
    int error = 0;
    // The process that holds the lock, when it is known (for messages).
    std::string holder;
};

// Takes the lock of the state folder without waiting. It holds while the
// file `lock` in the folder (which names the holder's process) is removed or
// replaced: off Windows the folder itself is locked too, on Windows the file
// cannot be removed or replaced while it is open.
InstanceLockAttempt TryLockInstance();

// Takes an exclusive lock on `fileName` (created when missing) without
// waiting; the same rules as TryLockInstance.
InstanceLockAttempt TryLockFile(const std::string& fileName);

// The lock that lets one program run only once in the user's session: a
// named mutex on Windows, a lock file called `name` + ".lock" in
// UserRuntimeFolder() elsewhere. The same rules as TryLockInstance; the
// holder is not known.
InstanceLockAttempt TryLockProgram(const std::string& name);

// The current user's folder for runtime files such as locks
// ($XDG_RUNTIME_DIR, else a folder of the user's own below the temporary
// folder), created when missing.
std::string UserRuntimeFolder();

} // namespace qv::platform

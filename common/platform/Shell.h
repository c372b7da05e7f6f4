#pragma once
// The desktop's handler for files and folders (xdg-open on Linux, the
// Windows shell).

#include "common/platform/Override.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::platform {

class Shell {
public:
    virtual ~Shell() = default;
    // Opens the file or folder with its default program. Greater than 32 on
    // success, an error number up to 32 otherwise, like the Windows shell.
    virtual std::int32_t Open(const std::string& path, std::uintptr_t ownerWindow) = 0;
};

Shell& CurrentShell();
std::unique_ptr<Shell>& InstanceSlot(InstanceOf<Shell>);

} // namespace qv::platform

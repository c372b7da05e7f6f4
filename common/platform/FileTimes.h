#pragma once
// When a file was created, as far as the file system tells.

#include "common/SystemTypes.h"
#include "common/platform/Override.h"

#include <memory>
#include <optional>
#include <string>

namespace qv::platform {

class FileTimes {
public:
    virtual ~FileTimes() = default;
    // Creation time of the file, nothing when it does not exist.
    virtual std::optional<DateTime> CreationTime(const std::string& fileName) = 0;
};

FileTimes& CurrentFileTimes();
std::unique_ptr<FileTimes>& InstanceSlot(InstanceOf<FileTimes>);

} // namespace qv::platform

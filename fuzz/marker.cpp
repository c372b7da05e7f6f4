// The marker file of the David Windows client (Clients/Windows/tobit!.ger).

#include "FuzzCheck.h"
#include "david/DvMarkerFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const std::string& name : qv::ParseMarkerNames(qv::fuzz::Bytes(data, size)))
        qv::fuzz::Require(qv::fuzz::IsUtf8(name), "marker name is no UTF-8", name);
    return 0;
}

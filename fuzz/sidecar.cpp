// The sidecar file of a store element ("<element>.dvinfo").

#include "FuzzCheck.h"
#include "david/store/DvStoreSidecar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qv::dvstore::Sidecar sidecar = qv::dvstore::ParseSidecar(qv::fuzz::Bytes(data, size));
    // The check passes in two cases: the sidecar is well-formed with any number of fields, or it
    // is malformed with none.
    qv::fuzz::Require(!sidecar.Malformed() || sidecar.fields.empty(),
                      "a malformed sidecar keeps fields");
    for (const auto& [name, value] : sidecar.fields) {
        qv::fuzz::Require(qv::fuzz::IsUtf8(name), "field name is no UTF-8", name);
        // Each typed accessor is called only when the matching Is test is true; the values read
        // are discarded, so only a crash or a failed check counts.
        if (value.IsText())
            qv::fuzz::Require(qv::fuzz::IsUtf8(value.AsText()), "field value is no UTF-8");
        if (value.IsDateTime())
            value.AsDateTime();
        if (value.IsInteger())
            value.AsInteger();
        if (value.IsArray())
            for (const std::string& item : value.AsArray())
                qv::fuzz::Require(qv::fuzz::IsUtf8(item), "array value is no UTF-8", item);
        // Looks up every listed name again through Find; the result is unused.
        sidecar.Find(name);
    }
    return 0;
}

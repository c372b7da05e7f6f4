/*
 * Builds an ELO short name by resolving each item of the profile's ObjShort template against the
 * mail's fields and the file name, and concatenating the results. ObjShortOf lets errors
 * propagate; BuildObjShort logs them instead.
 */
#include "service/ObjShort.h"

#include "service/ElementFields.h"

namespace qv {

namespace {

// Appends item by item, so that `result` keeps what was built when an item
// fails.
void AppendObjShort(const IXMLProfileType& profile, const TDvObjInfos& eMailI,
                    const std::string& fileName, std::string& result) {
    const auto shortNameItems = profile.ELO()->ObjShort();
    const std::int32_t count = shortNameItems->Count();
    for (std::int32_t i = 0; i < count; ++i)
        result +=
            ResolveItem(shortNameItems->index(i)->Text(), eMailI, fileName, FieldSet::ShortName);
}

} // namespace

std::string ObjShortOf(const IXMLProfileType& profile, const TDvObjInfos& eMailI,
                       const std::string& fileName) {
    std::string result;
    AppendObjShort(profile, eMailI, fileName, result);
    return result;
}

void BuildObjShort(const IXMLProfileType& profile, TDvObjInfos eMailI, ElementLog& log,
                   const std::string& fileName, std::string& result) {
    // Cleared first, so a caller that reuses `result` never gets text left over from an earlier
    // file.
    result.clear();
    try {
        AppendObjShort(profile, eMailI, fileName, result);
    } catch (...) {
        log.Line("Fehler beim ObjShort aufbauen.", 1);
    }
}

} // namespace qv

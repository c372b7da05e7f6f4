/*
 * Builds the short name by appending each configured ObjShort item resolved against the element's
 * fields. An exception writes a log line and leaves only the items resolved before it.
 */
#include "service/U_ObjShort.h"

#include "service/ElementFields.h"

namespace qv {

void BuildObjShort(const IXMLProfileType& profile, TDvObjInfos eMailI, TLog& log,
                   const std::string& fileName, std::string& result) {
    result.clear();
    try {
        const auto shortNameItems = profile.ELO()->ObjShort();
        const std::int32_t count = shortNameItems->Count();
        for (std::int32_t i = 0; i < count; ++i)
            result +=
                ResolveItem(shortNameItems->index(i)->Text(), eMailI, fileName, FieldSet::ShortName);
    } catch (...) {
        log.Send("Fehler beim ObjShort aufbauen.", 1);
    }
}

} // namespace qv

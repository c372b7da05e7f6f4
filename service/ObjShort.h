#pragma once
// BuildObjShort: the short name (the ELO entry's display name) of one file to
// be checked in, joined from the profile's ObjShort template.

#include "config/config.h"
#include "david/U_DvApiWrapper.h"
#include "service/ElementLog.h"

#include <string>

namespace qv {

// The short name of `fileName`: each item adds the field it names or its own
// text. Throws when the template cannot be read.
std::string ObjShortOf(const IXMLProfileType& profile, const TDvObjInfos& eMailI,
                       const std::string& fileName);

// Each item adds the field it names ("Betreff", "Dateiname", …) or its own
// text. An error ends the loop with "Fehler beim ObjShort aufbauen." at level
// 1; `result` keeps what was built. Never throws.
void BuildObjShort(const IXMLProfileType& profile, TDvObjInfos eMailI, ElementLog& log,
                   const std::string& fileName, std::string& result);

} // namespace qv

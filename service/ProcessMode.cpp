/*
 * Dispatches the profile's extraction mode to the matching David wrapper call.
 */
#include "service/ProcessMode.h"

#include "david/U_DvApiWrapper.h"

namespace qv {

bool ExtractFiles(TDvApiWrapper& david, const ProcessMode& mode, std::int32_t position,
                  const std::string& folder, const std::string& filter, TDvObjInfos& infos,
                  std::string& text) {
    switch (mode.extraction) {
    case Extraction::WholeElement:
        return david.ExtractElement(position, infos, text, folder);
    case Extraction::Attachments:
        return david.ExtractAttachments(position, infos, text, folder, filter);
    // Unknown leaves the switch, and so does any value outside the enum. Both reach the shared
    // path below, which clears `text` and answers false.
    case Extraction::Unknown:
        break;
    }
    text.clear();
    return false;
}

} // namespace qv

#include "service/ElementFields.h"

#include "common/PathText.h"
#include "common/Sha256.h"
#include "common/TextCase.h"
#include "config/FieldNames.h"

#include <initializer_list>

namespace qv {
namespace {

// The value `field` stands for.
std::string FieldValue(ElementField field, const TDvObjInfos& infos, const std::string& filePath) {
    switch (field) {
    case ElementField::Typ:
        return infos.Typ;
    case ElementField::Von:
        return infos.Von;
    case ElementField::An:
        return infos.An;
    case ElementField::CC:
        return infos.CC;
    case ElementField::BCC:
        return infos.BCC;
    case ElementField::Zeit:
        return infos.Zeit;
    case ElementField::Datum:
        return infos.Datum;
    case ElementField::Port:
        return infos.Port;
    case ElementField::Betreff:
        return infos.Betreff;
    case ElementField::Kommentar:
        return infos.Comment;
    case ElementField::Dateiname:
        return FileNameOfPath(filePath);
    case ElementField::DateinameOhneEndung:
        return FileStemOfPath(filePath);
    }
    return {};
}

// The SHA-256 of the fields, each followed by the unit separator: it cannot
// occur in these texts, so the joined fields cannot be confused with other
// fields that join alike.
std::string JoinedHash(std::initializer_list<const std::string*> fields) {
    constexpr char kSeparator = '\x1f';
    std::string joined;
    for (const std::string* field : fields) {
        joined += *field;
        joined += kSeparator;
    }
    return Sha256Hex(joined);
}

// The identity from the element's fields with date and time, as journals have
// always known it.
std::string TimedIdentity(const TDvObjInfos& infos) {
    return JoinedHash({&infos.Typ, &infos.Von, &infos.An, &infos.CC, &infos.BCC, &infos.Datum,
                       &infos.Zeit, &infos.Port, &infos.Betreff});
}

} // namespace

std::optional<std::string> ElementFieldValue(std::string_view itemText, const TDvObjInfos& infos,
                                             const std::string& filePath, FieldSet set) {
    for (const FieldName& field : kFieldNames) {
        if (set == FieldSet::ShortName && !field.shortNameKnows)
            continue;
        if (SameTextAscii(itemText, field.name))
            return FieldValue(field.field, infos, filePath);
    }
    return std::nullopt;
}

std::string ResolveItem(const std::string& itemText, const TDvObjInfos& infos,
                        const std::string& filePath, FieldSet set) {
    return ElementFieldValue(itemText, infos, filePath, set).value_or(itemText);
}

std::string StickyNoteText(const IXMLMaskType& mask, const TDvObjInfos& infos) {
    return IsYes(mask.commentAsStickyNote()) ? infos.Comment : std::string();
}

std::string AdditionalTextOf(const IXMLMaskType& mask, const TDvObjInfos& infos) {
    return IsYes(mask.BodyTextAsAdditionaltext()) ? infos.BodyText : std::string();
}

std::string ElementIdentity(const TDvObjInfos& infos) {
    if (infos.contentKey.empty())
        return TimedIdentity(infos);
    // One field fewer than the timed form, so the two can never coincide.
    return JoinedHash({&infos.Typ, &infos.Von, &infos.An, &infos.CC, &infos.BCC, &infos.Port,
                       &infos.Betreff, &infos.contentKey});
}

std::optional<std::string> EarlierElementIdentity(const TDvObjInfos& infos) {
    if (infos.contentKey.empty())
        return std::nullopt;
    return TimedIdentity(infos);
}

} // namespace qv

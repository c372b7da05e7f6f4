#pragma once
// The values that the field names of mask lines and short-name items
// (config/FieldNames.h) stand for: fields of the David element or of the
// extracted file.

#include "config/config.h"
#include "david/U_DvApiWrapper.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Which names are known: index values know every field name of
// config/FieldNames.h, the short-name template those marked for it.
enum class FieldSet { IndexValues, ShortName };

// The value `itemText` stands for (names compared whole and without regard
// to case, in the table's order), or nothing when it is no field name of `set`.
std::optional<std::string> ElementFieldValue(std::string_view itemText, const TDvObjInfos& infos,
                                             const std::string& filePath, FieldSet set);

// The value of an item: the field's value, or the item's own text.
std::string ResolveItem(const std::string& itemText, const TDvObjInfos& infos,
                        const std::string& filePath, FieldSet set);

// The sticky note of a stored document: the David comment when the mask asks
// for it; empty for none.
std::string StickyNoteText(const IXMLMaskType& mask, const TDvObjInfos& infos);
// The additional text of a stored document: the e-mail body when the mask
// asks for it; empty for none.
std::string AdditionalTextOf(const IXMLMaskType& mask, const TDvObjInfos& infos);

// The element's lasting fingerprint for the import journal: the SHA-256 of its
// kind, sender, recipients, date, time, port and subject, which travel with the
// element between David folders (its position and store id do not). Where the
// backend gives a content key, date and time come from a file's time, which a
// copy changes: the key takes their place.
std::string ElementIdentity(const TDvObjInfos& infos);

// The identity that versions before the content key gave the element, when
// it differs from ElementIdentity: their journals know the element by it.
std::optional<std::string> EarlierElementIdentity(const TDvObjInfos& infos);

} // namespace qv

#pragma once
// The field names of Config.xml: the text of a mask line's or a short-name
// item (`index`) that is one of them, whole and without regard to case, stands
// for that value of the David element or of its file; any other text stands
// for itself. The import resolves them (service/ElementFields.h), the
// configuration program offers them.

#include <array>
#include <string_view>

namespace qv {

enum class ElementField {
    Typ,
    Von,
    An,
    CC,
    BCC,
    Zeit,
    Datum,
    Port,
    Betreff,
    Kommentar,
    Dateiname,
    DateinameOhneEndung,
};

struct FieldName {
    ElementField field;
    std::string_view name;
    // The short-name template knows it too, not only the mask lines.
    bool shortNameKnows;
};

// In the order the names are tried and offered.
inline constexpr std::array kFieldNames{
    FieldName{ElementField::Typ, "Typ", true},
    FieldName{ElementField::Von, "Von", true},
    FieldName{ElementField::An, "An", true},
    FieldName{ElementField::CC, "CC", true},
    FieldName{ElementField::BCC, "BCC", true},
    FieldName{ElementField::Zeit, "Zeit", true},
    FieldName{ElementField::Datum, "Datum", true},
    FieldName{ElementField::Port, "Port", true},
    FieldName{ElementField::Betreff, "Betreff", true},
    FieldName{ElementField::Kommentar, "Kommentar", false},
    FieldName{ElementField::Dateiname, "Dateiname", true},
    FieldName{ElementField::DateinameOhneEndung, "Dateiname ohne Endung", true},
};

} // namespace qv

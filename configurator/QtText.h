#pragma once
// The program keeps its texts as UTF-8 std::string and Qt as QString: the two
// conversions every window needs, short because they are everywhere.

#include <QString>
#include <string>

namespace qv {

inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

inline std::string S(const QString& text) {
    return text.toStdString();
}

} // namespace qv

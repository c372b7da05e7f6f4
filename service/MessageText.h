#pragma once
// Small pieces of the service's German messages.

#include <string>

namespace qv {

// "text" in double quotes, as names appear in messages.
inline std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// `text` ending with a full stop.
inline std::string Sentence(std::string text) {
    if (!text.empty() && text.back() != '.')
        text += '.';
    return text;
}

} // namespace qv

#pragma once
// Small pieces of the German messages that every part writes.

#include <string>
#include <string_view>

namespace qv {

// "text" in double quotes, as names appear in messages.
inline std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// `text` ending with a full stop.
inline std::string Sentence(std::string text) {
    if (!text.empty() && text.back() != '.')
        text += '.';
    return text;
}

} // namespace qv

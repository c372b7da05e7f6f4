#include "common/platform/Charset.h"

#include <cerrno>
#include <iconv.h>
#include <locale>
#include <memory>
#include <stdexcept>

namespace qv::platform {

namespace {

// An iconv descriptor that is closed again.
class Converter {
public:
    Converter(const std::string& to, const std::string& from)
        : cd_(::iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (Valid())
            ::iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The converted text; nothing on a character that cannot be converted,
    // whose offset in `text` goes to `badOffset`.
    std::optional<std::string> Convert(std::string_view text, std::size_t& badOffset) {
        std::string out;
        std::string in(text);
        char* inPtr = in.data();
        std::size_t inLeft = in.size();
        char buffer[4096];
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t done = ::iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
                badOffset = static_cast<std::size_t>(inPtr - in.data());
                return std::nullopt;
            }
        }
        return out;
    }

private:
    iconv_t cd_;
};

// The case mapping of the C.UTF-8 locale, used without touching the global
// locale; plain ASCII when that locale is missing.
const std::ctype<wchar_t>& UnicodeCase() {
    static const std::locale kUtf8 = [] {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    return std::use_facet<std::ctype<wchar_t>>(kUtf8);
}

} // namespace

char32_t LowerCaseOf(char32_t c) {
    return static_cast<char32_t>(UnicodeCase().tolower(static_cast<wchar_t>(c)));
}

char32_t UpperCaseOf(char32_t c) {
    return static_cast<char32_t>(UnicodeCase().toupper(static_cast<wchar_t>(c)));
}

std::optional<std::string> ToUtf8(std::string_view text, const std::string& charset) {
    Converter converter("UTF-8", charset);
    std::size_t bad = 0;
    return converter.Valid() ? converter.Convert(text, bad) : std::nullopt;
}

std::optional<std::string> FromUtf8(std::string_view text, const std::string& charset,
                                    std::string* bad) {
    Converter converter(charset, "UTF-8");
    if (!converter.Valid())
        return std::nullopt;
    std::size_t offset = 0;
    auto converted = converter.Convert(text, offset);
    if (!converted && bad) {
        // The whole UTF-8 sequence at the offset.
        std::size_t end = offset + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        *bad = std::string(text.substr(offset, end - offset));
    }
    return converted;
}

} // namespace qv::platform

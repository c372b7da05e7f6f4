#include "tools/ix-standin/XmlOutput.h"

#include <string_view>

namespace qv::standin {
namespace {

// pugixml writes no CR of its own and escapes those in attribute values; the
// stand-in writes no CDATA, comments or processing instructions. So every CR
// that reaches the writer stands in a text, where a reference keeps it.
class CarriageReturnEscaper : public pugi::xml_writer {
public:
    explicit CarriageReturnEscaper(std::string& out) : out_(out) {}

    void write(const void* data, std::size_t size) override {
        const std::string_view text(static_cast<const char*>(data), size);
        std::size_t plain = 0; // start of the run not yet appended
        for (std::size_t cr = text.find('\r'); cr != std::string_view::npos;
             cr = text.find('\r', plain)) {
            out_.append(text, plain, cr - plain);
            out_ += "&#13;";
            plain = cr + 1;
        }
        out_.append(text, plain, text.size() - plain);
    }

private:
    std::string& out_;
};

} // namespace

std::string SaveXml(const pugi::xml_document& doc, const char* indent, unsigned int flags) {
    std::string out;
    CarriageReturnEscaper writer(out);
    doc.save(writer, indent, flags);
    return out;
}

} // namespace qv::standin

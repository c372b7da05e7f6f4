// A stored e-mail: the fields the store reports, the attachment names and
// bytes and the text of an HTML body. Input starting with "<" also goes to the
// HTML reader directly.

#include "FuzzCheck.h"
#include "david/DvError.h"
#include "david/DvText.h"
#include "david/store/DvStoreMime.h"

namespace {

void RequireUtf8(const std::string& text, const char* what) {
    qv::fuzz::Require(qv::fuzz::IsUtf8(text), what, text);
}

// A part that cannot be read byte for byte is refused; the others are read on.
template <class Read> void ReadOrRefuse(const Read& read) {
    try {
        read();
    } catch (const qv::DvError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = qv::fuzz::Bytes(data, size);
    if (bytes.starts_with('<')) // the reader gets the body as UTF-8
        RequireUtf8(qv::dvstore::HtmlToText(qv::EnsureUtf8(bytes)), "HTML text is no UTF-8");
    try {
        const qv::dvstore::ParsedMail mail(bytes, "fuzz.eml");
        RequireUtf8(mail.Subject(), "subject is no UTF-8");
        RequireUtf8(mail.From(), "sender is no UTF-8");
        RequireUtf8(mail.To(), "recipients are no UTF-8");
        RequireUtf8(mail.Cc(), "copy recipients are no UTF-8");
        RequireUtf8(mail.Bcc(), "blind copy recipients are no UTF-8");
        if (const auto& date = mail.Date())
            qv::fuzz::Require(date->year >= 1 && date->year <= 9999, "date outside the calendar");
        for (std::size_t i = 0; i < mail.AttachmentCount(); ++i) {
            RequireUtf8(mail.AttachmentName(i), "attachment name is no UTF-8");
            ReadOrRefuse([&] { (void)mail.AttachmentBytes(i); });
        }
        ReadOrRefuse([&] { RequireUtf8(mail.Content(), "body text is no UTF-8"); });
    } catch (const qv::DvError&) {
    }
    return 0;
}

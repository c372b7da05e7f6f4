#pragma once
// Internal to qv_david_store: reading a stored e-mail (.eml, RFC 5322 / MIME) with GMime: the
// fields the store reports and the attachments it can write out.

#include "common/DateTime.h"
#include "common/platform/RegularFile.h"
#include "david/store/DvStoreMimeContent.h"

#include <gmime/gmime.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::dvstore {

class ParsedMail {
public:
    // Parses the opened file at `path`; throws DvError when it holds no
    // readable message or cannot be read.
    ParsedMail(platform::RegularFile& file, const std::string& path);
    // Parses mail text held in memory; `name` stands for it in messages.
    ParsedMail(std::string_view bytes, const std::string& name);
    ParsedMail(const ParsedMail&) = delete;
    ParsedMail& operator=(const ParsedMail&) = delete;

    // Subject, RFC 2047 decoded.
    const std::string& Subject() const { return subject_; }
    // The From header as text.
    const std::string& From() const { return from_; }
    // Address headers as David keeps them: one "Name <address>" per line, lines
    // separated by CR LF.
    const std::string& To() const { return to_; }
    const std::string& Cc() const { return cc_; }
    const std::string& Bcc() const { return bcc_; }
    // The Date header in local time; nothing when missing or unreadable.
    const std::optional<LocalDateTime>& Date() const { return date_; }
    // The text body (the plain text part, else the HTML part as text). A
    // body that cannot be read byte for byte is GMime's reading of it, with a
    // line at its end that says so: the body is only the additional text of
    // the archive entry, and the mail itself travels whole.
    const std::string& Content() const { return content_; }

    std::size_t AttachmentCount() const { return attachments_.size(); }
    // The attachment's own file name (RFC 2231 and RFC 2047 decoded).
    const std::string& AttachmentName(std::size_t index) const;
    // The attachment's bytes as the archive gets them: decoded, an attached
    // message as it stands in the mail. Throws DvError when they cannot be read
    // byte for byte.
    std::string AttachmentBytes(std::size_t index) const;
    // Writes AttachmentBytes to `path` (readable by the owner only) and checks
    // them. Throws DvError on failure, leaving no partial file.
    void WriteAttachment(std::size_t index, const std::string& path) const;

private:
    struct Attachment {
        std::string name;
        GMimeObject* part;     // owned by the message
        Boundaries boundaries; // of the multiparts around it
    };
    // Parses the mail held by stream_; `name` is used in messages.
    void Parse(const std::string& name);
    // The text of the body part `part`, HTML as text; an error says why it
    // cannot be read.
    void ReadContent(GMimeObject* part, const Boundaries& boundaries, bool html);

    // The mail, which the parts' contents are read from.
    GObjectPtr<GMimeStream> stream_;
    GObjectPtr<GMimeMessage> message_;
    std::string subject_;
    std::string from_;
    std::string to_;
    std::string cc_;
    std::string bcc_;
    std::optional<LocalDateTime> date_;
    std::string content_;
    std::vector<Attachment> attachments_;
};

// Plain text of an HTML body: tags dropped, scripts and styles left out, line
// breaks for block ends, the common entities decoded.
std::string HtmlToText(const std::string& html);

} // namespace qv::dvstore

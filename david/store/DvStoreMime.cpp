/*
 * Parses an e-mail with GMime into its subject, address lines, date, one body text and a list of
 * attachments, and turns HTML bodies into plain text. The constructors put the mail into a GMime
 * stream: from memory for small files, from the descriptor for big ones. Parse builds the message
 * and lets MimeWalk sort the MIME tree, recording for each chosen leaf the chain of multipart
 * boundaries around it. ReadContent and AttachmentBytes hand the kept stream and that chain to
 * LeafContent or AttachedMessage to read a part's bytes again. So the stream in stream_ is read
 * anew for the body and for each attachment fetched later.
 */
#include "david/store/DvStoreMime.h"

#include "common/TextCase.h"
#include "common/platform/FileCopy.h"
#include "common/platform/RegularFile.h"
#include "david/DvError.h"
#include "david/DvText.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>

namespace qv::dvstore {

namespace {

// Mails up to this size are parsed from memory; parsed mails are cached, so
// this bounds the memory they hold.
constexpr std::uint64_t kInMemoryBytes = 1024 * 1024;

// std::call_once runs g_mime_init a single time even when several threads parse at once; both
// ParsedMail constructors call this before touching GMime.
void InitGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Deleter that lets std::unique_ptr release strings GMime hands over with g_free.
struct GFree {
    void operator()(char* p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFree>;

// Takes ownership of a GMime-allocated string and frees it on return; a null pointer yields an
// empty string, anything else passes through EnsureUtf8.
std::string TakeText(char* text) {
    const GChars owned(text);
    return owned ? EnsureUtf8(owned.get()) : std::string();
}

// Owns one GMimeParserOptions for the span of a parse; copying is deleted so the options are freed
// exactly once.
struct ParserOptions {
    ParserOptions() : options(g_mime_parser_options_new()) {
        // 8-bit headers without a charset: first UTF-8, then the Windows code page.
        static const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
        // The list is terminated by nullptr, which is how GMime finds its end.
        g_mime_parser_options_set_fallback_charsets(options, fallback);
    }
    ~ParserOptions() { g_mime_parser_options_free(options); }
    ParserOptions(const ParserOptions&) = delete;
    ParserOptions& operator=(const ParserOptions&) = delete;
    GMimeParserOptions* options;
};

// Mailboxes of an address list, groups flattened.
void CollectMailboxes(InternetAddressList* list, std::vector<InternetAddress*>& out) {
    // GMime returns null for an absent header's list; that yields no mailboxes.
    if (!list)
        return;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        // Groups are opened recursively, so a group inside a group still contributes its single
        // mailboxes.
        if (INTERNET_ADDRESS_IS_GROUP(address))
            CollectMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)),
                             out);
        else
            out.push_back(address);
    }
}

// One mailbox per line: two recipients give "first\r\nsecond", and no recipients give an empty
// string.
std::string AddressLines(InternetAddressList* list) {
    std::vector<InternetAddress*> mailboxes;
    CollectMailboxes(list, mailboxes);
    std::string text;
    for (InternetAddress* address : mailboxes) {
        if (!text.empty())
            text += "\r\n";
        text += TakeText(internet_address_to_string(address, nullptr, FALSE));
    }
    return text;
}

// A part without a Content-Disposition header is not counted as an attachment by disposition.
bool IsAttachmentDisposition(GMimeObject* object) {
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
    return disposition && g_mime_content_disposition_is_attachment(disposition);
}

// Matches the major type only ("*" accepts any subtype) and returns null for a missing content
// type or another major type, so a "text/html" part asked for "text" yields "html".
const char* ContentSubtype(GMimeObject* object, const char* type) {
    GMimeContentType* contentType = g_mime_object_get_content_type(object);
    if (!contentType || !g_mime_content_type_is_type(contentType, type, "*"))
        return nullptr;
    return g_mime_content_type_get_media_subtype(contentType);
}

// A leaf of the MIME tree and the boundaries of the multiparts around it.
struct Leaf {
    GMimeObject* object = nullptr;
    Boundaries boundaries;
};

// Walks the MIME tree: the first inline plain and HTML text parts become the
// body candidates; the other leaf parts with a file name or an attachment
// disposition, and attached messages, are the attachments.
struct MimeWalk {
    Leaf plain;
    Leaf html;
    std::vector<Leaf> leaves;

    // boundaries is taken by value: each child gets its own copy of the chain, outermost boundary
    // first, so siblings never see each other's entries.
    void Visit(GMimeObject* object, Boundaries boundaries) {
        // Attached messages are not multiparts, so they are not descended into and end up as
        // leaves.
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            // As the parser saw it (the getter would make one up when there is none).
            if (const char* boundary = g_mime_object_get_content_type_parameter(object, "boundary"))
                boundaries.emplace_back(boundary);
            const int count = g_mime_multipart_get_count(multipart);
            for (int i = 0; i < count; ++i)
                Visit(g_mime_multipart_get_part(multipart, i), boundaries);
            return;
        }
        if (GMIME_IS_TEXT_PART(object) && !IsAttachmentDisposition(object) &&
            !g_mime_part_get_filename(GMIME_PART(object))) {
            const char* subtype = ContentSubtype(object, "text");
            // Only the first qualifying plain and HTML parts are kept; later text parts fall
            // through to leaves, where IsAttachment drops them because they have neither a file
            // name nor an attachment disposition.
            if (subtype && SameTextAscii(subtype, "plain") && !plain.object) {
                plain = {object, std::move(boundaries)};
                return;
            }
            if (subtype && SameTextAscii(subtype, "html") && !html.object) {
                html = {object, std::move(boundaries)};
                return;
            }
        }
        leaves.push_back({object, std::move(boundaries)});
    }
};

// An attached message always counts; any other object that is not a GMimePart never does.
bool IsAttachment(GMimeObject* object) {
    if (GMIME_IS_MESSAGE_PART(object))
        return true;
    if (!GMIME_IS_PART(object))
        return false;
    return IsAttachmentDisposition(object) || g_mime_part_get_filename(GMIME_PART(object));
}

// For an attached message the name comes from the disposition's filename, then the content type's
// name, then its subject plus ".eml": subject "Rechnung" gives "Rechnung.eml"; with no subject the
// fixed name is used.
std::string AttachmentNameOf(GMimeObject* object) {
    if (GMIME_IS_PART(object)) {
        const char* name = g_mime_part_get_filename(GMIME_PART(object));
        return name ? EnsureUtf8(name) : std::string();
    }
    const char* name = g_mime_object_get_content_disposition_parameter(object, "filename");
    if (!name)
        name = g_mime_object_get_content_type_parameter(object, "name");
    if (name)
        return EnsureUtf8(name);
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    const char* subject = inner ? g_mime_message_get_subject(inner) : nullptr;
    return (subject && *subject ? EnsureUtf8(subject) : std::string("Nachricht")) + ".eml";
}

// GMime yields null for a missing or malformed Date header; that is returned as no date.
std::optional<LocalDateTime> MessageDate(GMimeMessage* message) {
    GDateTime* date = g_mime_message_get_date(message);
    if (!date)
        return std::nullopt;
    const auto seconds = std::chrono::seconds(g_date_time_to_unix(date));
    // A date the clock cannot hold is as unreadable as a malformed one.
    using std::chrono::duration_cast;
    constexpr auto kEarliest = duration_cast<std::chrono::seconds>(DateTime::duration::min());
    constexpr auto kLatest = duration_cast<std::chrono::seconds>(DateTime::duration::max());
    // The seconds are compared with DateTime's range before duration_cast, so that cast cannot
    // overflow; the bounds themselves are rejected too.
    if (seconds <= kEarliest || seconds >= kLatest)
        return std::nullopt;
    return ToLocal(DateTime(duration_cast<DateTime::duration>(seconds)));
}

// The UTF-8 of a numeric character reference's code point; surrogates, which
// UTF-8 cannot carry, become U+FFFD.
std::string CodePointText(gunichar code) {
    // Surrogates are swapped for U+FFFD before encoding; g_unichar_to_utf8 writes at most six
    // bytes, which the buffer holds, and returns the length used.
    constexpr gunichar kReplacement = 0xFFFD;
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    std::array<gchar, 6> buffer{};
    const gint length = g_unichar_to_utf8(surrogate ? kReplacement : code, buffer.data());
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

} // namespace

ParsedMail::ParsedMail(platform::RegularFile& file, const std::string& path) {
    InitGMime();
    // A file that could not be opened throws its own error text before any parsing.
    if (!file.Ok())
        throw DvError(file.Error());
    // kInMemoryBytes is 1 MiB, so a file of exactly 1048576 bytes is still read into memory.
    if (file.Size() <= kInMemoryBytes) {
        // Read in one go: GMime's file stream would seek before each of its
        // small reads, and again for every part written out later.
        std::string bytes;
        if (!file.ReadAll(bytes))
            throw DvError(file.Error());
        stream_.reset(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
        Parse(path);
        return;
    }
    // A big mail stays on disk; the stream owns the descriptor from here on.
    stream_.reset(g_mime_stream_fs_new(file.Release()));
    Parse(path);
}

ParsedMail::ParsedMail(std::string_view bytes, const std::string& name) {
    InitGMime();
    stream_.reset(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    Parse(name);
}

// name only appears in the error message.
void ParsedMail::Parse(const std::string& name) {
    const GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream_.get()));
    const ParserOptions options;
    message_.reset(g_mime_parser_construct_message(parser.get(), options.options));
    // GMime returns null when the stream holds no message; the caller gets a German error naming
    // the file.
    if (!message_)
        throw DvError("Die Datei " + name + " enthält keine lesbare eMail.");

    const char* subject = g_mime_message_get_subject(message_.get());
    subject_ = subject ? EnsureUtf8(subject) : std::string();
    from_ = TakeText(
        internet_address_list_to_string(g_mime_message_get_from(message_.get()), nullptr, FALSE));
    to_ = AddressLines(g_mime_message_get_addresses(message_.get(), GMIME_ADDRESS_TYPE_TO));
    cc_ = AddressLines(g_mime_message_get_addresses(message_.get(), GMIME_ADDRESS_TYPE_CC));
    bcc_ = AddressLines(g_mime_message_get_addresses(message_.get(), GMIME_ADDRESS_TYPE_BCC));
    date_ = MessageDate(message_.get());

    MimeWalk walk;
    if (GMimeObject* body = g_mime_message_get_mime_part(message_.get()))
        walk.Visit(body, {});
    // A plain body is preferred; an HTML body is used only when no plain text part was found, and
    // with neither, content_ stays empty.
    if (walk.plain.object)
        ReadContent(walk.plain.object, walk.plain.boundaries, false);
    else if (walk.html.object)
        ReadContent(walk.html.object, walk.html.boundaries, true);
    // Only leaves that IsAttachment accepts are kept; their boundary chains move into the
    // attachment so its bytes can be read later.
    for (Leaf& leaf : walk.leaves)
        if (IsAttachment(leaf.object))
            attachments_.push_back(
                {AttachmentNameOf(leaf.object), leaf.object, std::move(leaf.boundaries)});
}

// The part's bytes are re-read from the original stream via the boundary chain and set as its
// content with default encoding, so the text part's own charset conversion runs over exactly those
// bytes.
void ParsedMail::ReadContent(GMimeObject* part, const Boundaries& boundaries, bool html) {
    std::string note;
    try {
        const std::string bytes = LeafContent(stream_.get(), GMIME_PART(part), boundaries);
        // The text part converts from its charset; it is handed the exact bytes first.
        const GObjectPtr<GMimeStream> stream(
            g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
        const GObjectPtr<GMimeDataWrapper> content(
            g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
        g_mime_part_set_content(GMIME_PART(part), content.get());
    } catch (const DvError& error) {
        // GMime's own reading of the part stays; the reader is told.
        note = std::string("\n\n[Der Text der eMail kann nicht Byte für Byte gelesen werden: ") +
               error.what() + "]";
    }
    // Runs in both cases; when re-reading failed, the text is what GMime read while parsing,
    // followed by the note.
    const std::string text = TakeText(g_mime_text_part_get_text(GMIME_TEXT_PART(part)));
    content_ = (html ? HtmlToText(text) : text) + note;
}

// An index out of range throws std::out_of_range from at().
const std::string& ParsedMail::AttachmentName(std::size_t index) const {
    return attachments_.at(index).name;
}

// Each call reads the bytes again from the stream; a DvError is rethrown with the attachment's
// name in front of the original message.
std::string ParsedMail::AttachmentBytes(std::size_t index) const {
    const Attachment& attachment = attachments_.at(index);
    try {
        if (GMIME_IS_MESSAGE_PART(attachment.part))
            return AttachedMessage(stream_.get(), attachment.part, attachment.boundaries);
        return LeafContent(stream_.get(), GMIME_PART(attachment.part), attachment.boundaries);
    } catch (const DvError& error) {
        throw DvError("Der Anhang " + attachment.name +
                      " kann nicht Byte für Byte gelesen werden: " + error.what());
    }
}

void ParsedMail::WriteAttachment(std::size_t index, const std::string& path) const {
    // Read into memory first, so that the file is written and checked in one go.
    const auto written = platform::WriteFileVerified(path, AttachmentBytes(index),
                                                     platform::CopyDurability::Scratch);
    // A failed or mismatching write throws a DvError carrying the text WriteFileVerified reported.
    if (!written.Ok())
        throw DvError(written.text);
}

// Scans the HTML once: tags are dropped, with line breaks for the ones listed below, script and
// style blocks are skipped with their contents, known named and numeric character references are
// decoded, and every other byte is copied.
std::string HtmlToText(const std::string& html) {
    struct Entity {
        std::string_view name;
        std::string_view text;
    };
    static constexpr std::array<Entity, 11> kEntities = {{
        {"amp", "&"},
        {"lt", "<"},
        {"gt", ">"},
        {"quot", "\""},
        {"apos", "'"},
        {"nbsp", " "},
        {"auml", "\xC3\xA4"},
        {"ouml", "\xC3\xB6"},
        {"uuml", "\xC3\xBC"},
        {"szlig", "\xC3\x9F"},
        {"euro", "\xE2\x82\xAC"},
    }};
    // "p" and "/p" both break, so a paragraph is framed by two CRLFs; "<br/>" matches "br" because
    // the name ends at the slash.
    static constexpr std::array<std::string_view, 9> kBreakTags = {
        "br", "/p", "p", "/div", "/tr", "/li", "/h1", "/h2", "/h3"};

    // Tag names are read from the lowercased copy at the same positions, so "<BR>" and "<br>" are
    // treated alike.
    const std::string lower = AsciiLowerCase(html);
    std::string text;
    std::size_t pos = 0;
    while (pos < html.size()) {
        const char c = html[pos];
        if (c == '<') {
            const auto end = html.find('>', pos);
            // A '<' with no later '>' ends the conversion; the rest of the input is dropped.
            if (end == std::string::npos)
                break;
            std::string tag = html.substr(pos + 1, end - pos - 1);
            // A leading slash is kept as part of the name: tag "/p" searches from index 1, finds
            // nothing and gives "/p"; tag "br /" gives "br".
            const auto nameEnd = tag.find_first_of(" \t\r\n/>", tag.starts_with('/') ? 1 : 0);
            const std::string name = lower.substr(pos + 1, std::min(nameEnd, tag.size()));
            pos = end + 1;
            if (name == "script" || name == "style") {
                const auto close = lower.find("</" + name, pos);
                // When "</script" exists but no '>' follows it, find returns npos and npos + 1
                // wraps to 0, which the next check turns into the end of the input.
                pos = close == std::string::npos ? html.size() : html.find('>', close) + 1;
                if (pos == 0)
                    pos = html.size();
                continue;
            }
            // Any tag not in the list vanishes without output.
            for (const auto breakTag : kBreakTags)
                if (name == breakTag) {
                    text += "\r\n";
                    break;
                }
            continue;
        }
        if (c == '&') {
            const auto semicolon = html.find(';', pos);
            // The reference from '&' to ';' may span at most 8 characters: "&#x1F600;" fits with
            // its 7-character name, while a longer one is copied literally.
            if (semicolon != std::string::npos && semicolon - pos <= 8) {
                const std::string name = html.substr(pos + 1, semicolon - pos - 1);
                bool replaced = false;
                if (name.size() > 1 && name[0] == '#') {
                    const bool hex = name[1] == 'x' || name[1] == 'X';
                    char* endPtr = nullptr;
                    const long code =
                        std::strtol(name.c_str() + (hex ? 2 : 1), &endPtr, hex ? 16 : 10);
                    // The whole name must be digits and the value between 1 and 0x10FFFF: "&#x;"
                    // parses nothing and gives 0, so it is rejected and copied as it stands.
                    if (endPtr && *endPtr == '\0' && code > 0 && code < 0x110000) {
                        text += CodePointText(static_cast<gunichar>(code));
                        replaced = true;
                    }
                } else {
                    for (const auto& entity : kEntities)
                        if (name == entity.name) {
                            text += entity.text;
                            replaced = true;
                            break;
                        }
                }
                if (replaced) {
                    pos = semicolon + 1;
                    continue;
                }
            }
        }
        // Unrecognised references and all other bytes are copied unchanged, one byte at a time.
        text += c;
        ++pos;
    }
    return text;
}

} // namespace qv::dvstore

#include "david/store/DvStoreMimeContent.h"

#include "david/DvError.h"

#include <algorithm>
#include <string_view>

// GMime loses bytes at the end of a part without a word:
// - Its parser gives the line end before a boundary line to the boundary, but
//   takes as many bytes as the boundary line's own line end has (CR LF: 2,
//   LF: 1). A last line in LF before a boundary line in CR LF loses its last
//   character (a base64 part its last group); a last line in CR LF before one
//   in LF keeps a CR.
// - Its base64 decoder drops a last group without "=" padding ("QUJDRA" gives
//   "ABC", not "ABCD"); its quoted-printable decoder drops an escape cut short
//   by the end of the data ("=4").
// Normalising the line ends of the mail before parsing would change the bytes
// of 8-bit parts and of attached messages. So GMime still parses the
// structure and tells where a part's content starts; the content is read here
// up to the next boundary line of a multipart around it (RFC 2046: the line end
// before that line belongs to the boundary), checked against GMime's end, and
// decoded with GMime's decoders after the padding is completed and an escape
// cut short is set aside. What cannot be read byte for byte is an error.

namespace qv::dvstore {

namespace {

constexpr const char* kUnreadable = "Die eMail kann nicht vollständig gelesen werden.";
constexpr const char* kStartUnknown = "Der Anfang des Inhalts ist unbekannt.";
constexpr const char* kEndUnclear = "Das Ende des Inhalts ist nicht eindeutig.";
constexpr const char* kSingleBase64Letter =
    "Die base64-Daten enden mit einem einzelnen Zeichen, das kein ganzes Byte ergibt.";
constexpr const char* kBase64AfterPadding =
    "Nach dem Ende der base64-Daten folgen weitere Zeichen.";

// Reads the mail line by line from an offset on; each line keeps its line end.
class LineReader {
public:
    LineReader(GMimeStream* message, gint64 offset)
        : offset_(offset), rest_(g_mime_stream_substream(message, offset, -1)),
          buffered_(g_mime_stream_buffer_new(rest_.get(), GMIME_STREAM_BUFFER_BLOCK_READ)),
          line_(g_byte_array_new()) {}

    // The next line; empty at the end of the mail.
    std::string_view Next() {
        offset_ += line_->len;
        g_byte_array_set_size(line_.get(), 0);
        g_mime_stream_buffer_readln(buffered_.get(), line_.get());
        if (line_->len == 0 && !g_mime_stream_eos(buffered_.get()))
            throw DvError(kUnreadable);
        return {reinterpret_cast<const char*>(line_->data), line_->len};
    }
    // Where the line returned last begins (the end of the mail after the last).
    gint64 Offset() const { return offset_; }

private:
    struct ByteArrayFree {
        void operator()(GByteArray* bytes) const { g_byte_array_free(bytes, TRUE); }
    };
    gint64 offset_;
    GObjectPtr<GMimeStream> rest_;
    GObjectPtr<GMimeStream> buffered_;
    std::unique_ptr<GByteArray, ByteArrayFree> line_;
};

bool IsEmptyLine(std::string_view line) {
    return line == "\n" || line == "\r\n";
}

// "--", the boundary, "--" after the last one, then nothing but blanks (RFC
// 2046, as GMime reads it).
bool IsBoundaryLine(std::string_view line, const Boundaries& boundaries) {
    if (!line.starts_with("--"))
        return false;
    return std::any_of(boundaries.begin(), boundaries.end(), [&](const std::string& boundary) {
        std::string_view rest = line.substr(2);
        if (!rest.starts_with(boundary))
            return false;
        rest.remove_prefix(boundary.size());
        if (rest.starts_with("--"))
            rest.remove_prefix(2);
        return rest.find_first_not_of(" \t\r\n") == std::string_view::npos;
    });
}

struct RawContent {
    std::string bytes;
    gint64 next = 0; // where the boundary line after it begins, or the end of the mail
};

// The content from `start` to the next boundary line, without the line end
// that belongs to that line; up to the end of the mail when none follows.
RawContent ReadRawContent(GMimeStream* message, gint64 start, const Boundaries& boundaries) {
    LineReader reader(message, start);
    RawContent content;
    std::string_view line = reader.Next();
    for (; !line.empty() && !IsBoundaryLine(line, boundaries); line = reader.Next())
        content.bytes += line;
    content.next = reader.Offset();
    if (!line.empty()) {
        const std::string_view bytes = content.bytes;
        content.bytes.resize(bytes.size() - (bytes.ends_with("\r\n") ? 2
                                             : bytes.ends_with('\n') ? 1
                                                                     : 0));
    }
    return content;
}

bool IsBase64Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// The "=" that make the last group of base64 data whole, so that the decoder
// gives its bytes. GMime ignores "=" beyond the group's end.
std::string Base64Padding(std::string_view data) {
    std::size_t letters = 0;
    bool padded = false;
    for (const char c : data) {
        if (c == '=')
            padded = true;
        else if (IsBase64Letter(c)) {
            if (padded)
                throw DvError(kBase64AfterPadding);
            ++letters;
        }
    }
    if (letters % 4 == 1)
        throw DvError(kSingleBase64Letter);
    return std::string((4 - letters % 4) % 4, '=');
}

// A quoted-printable escape cut short by the end of the data ("=" and one
// character that is no blank or line end) taken off `data`: GMime would drop
// it, and keeps such text as it stands elsewhere. "=" with blanks at the end
// is a soft line break.
std::string CutShortEscape(std::string& data) {
    if (data.size() < 2 || data[data.size() - 2] != '=' ||
        std::string_view(" \t\r\n").find(data.back()) != std::string_view::npos)
        return {};
    std::string escape = data.substr(data.size() - 2);
    data.resize(data.size() - 2);
    return escape;
}

std::string Decode(std::string raw, GMimeContentEncoding encoding) {
    std::string keptAsItStands;
    if (encoding == GMIME_CONTENT_ENCODING_BASE64)
        raw += Base64Padding(raw);
    else if (encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE)
        keptAsItStands = CutShortEscape(raw);
    else if (encoding != GMIME_CONTENT_ENCODING_UUENCODE)
        return raw;
    const GObjectPtr<GMimeStream> source(g_mime_stream_mem_new_with_buffer(raw.data(), raw.size()));
    const GObjectPtr<GMimeDataWrapper> encoded(
        g_mime_data_wrapper_new_with_stream(source.get(), encoding));
    const GObjectPtr<GMimeStream> decoded(g_mime_stream_mem_new());
    if (g_mime_data_wrapper_write_to_stream(encoded.get(), decoded.get()) < 0)
        throw DvError(kUnreadable);
    const GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(decoded.get()));
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len) + keptAsItStands;
}

// Where the first of the object's headers begins; -1 when it has none.
gint64 FirstHeaderOffset(GMimeObject* object) {
    GMimeHeaderList* headers = object ? g_mime_object_get_header_list(object) : nullptr;
    gint64 first = -1;
    for (int i = 0; headers && i < g_mime_header_list_get_count(headers); ++i) {
        const gint64 offset =
            g_mime_header_get_offset(g_mime_header_list_get_header_at(headers, i));
        if (offset >= 0 && (first < 0 || offset < first))
            first = offset;
    }
    return first;
}

// Where an attached message begins: after the empty line that ends the headers
// of its part; in a part without headers (a digest's), at the message's first
// header.
gint64 AttachedMessageStart(GMimeStream* message, GMimeObject* part) {
    const gint64 partHeaders = FirstHeaderOffset(part);
    if (partHeaders < 0) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
        if (!inner)
            throw DvError(kStartUnknown);
        // Its Content- headers are its body part's.
        const gint64 own = FirstHeaderOffset(GMIME_OBJECT(inner));
        const gint64 body = FirstHeaderOffset(g_mime_message_get_mime_part(inner));
        if (own < 0 && body < 0)
            throw DvError(kStartUnknown);
        return own < 0 ? body : body < 0 ? own : std::min(own, body);
    }
    LineReader reader(message, partHeaders);
    std::string_view line = reader.Next();
    while (!line.empty() && !IsEmptyLine(line))
        line = reader.Next();
    return reader.Offset() + static_cast<gint64>(line.size());
}

// Keeps in `furthest` (a gint64) the furthest end of a leaf's content.
void NoteContentEnd(GMimeObject* /*parent*/, GMimeObject* part, gpointer furthest) {
    GMimeDataWrapper* content =
        GMIME_IS_PART(part) ? g_mime_part_get_content(GMIME_PART(part)) : nullptr;
    const GMimeStream* window = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
    auto& end = *static_cast<gint64*>(furthest);
    if (window)
        end = std::max(end, window->bound_end);
}

} // namespace

std::string LeafContent(GMimeStream* message, GMimePart* part, const Boundaries& boundaries) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return {};
    // GMime keeps the content as a window on the mail: where it begins is right.
    const GMimeStream* window = g_mime_data_wrapper_get_stream(content);
    if (!window || window->super_stream != message)
        throw DvError(kStartUnknown);
    RawContent raw = ReadRawContent(message, window->bound_start, boundaries);
    // GMime ends it one or two bytes before the same boundary line; any other
    // end means that GMime saw the structure otherwise.
    if (window->bound_end > raw.next || window->bound_end + 2 < raw.next)
        throw DvError(kEndUnclear);
    return Decode(std::move(raw.bytes), g_mime_data_wrapper_get_encoding(content));
}

std::string AttachedMessage(GMimeStream* message, GMimeObject* part, const Boundaries& boundaries) {
    RawContent raw = ReadRawContent(message, AttachedMessageStart(message, part), boundaries);
    // No part of the message may end beyond it in GMime's reading (one that uses
    // the boundary of a multipart around it would).
    gint64 furthest = -1;
    if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part)))
        g_mime_message_foreach(inner, NoteContentEnd, &furthest);
    if (furthest > raw.next)
        throw DvError(kEndUnclear);
    return std::move(raw.bytes);
}

} // namespace qv::dvstore

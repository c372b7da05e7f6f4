#include "common/platform/RegularFile.h"

#include <algorithm>
#include <array>

namespace qv::platform {

namespace {

struct KindText {
    EntryKind kind;
    std::string_view text;
};
constexpr std::array<KindText, 9> kKindTexts = {{
    {EntryKind::Missing, "nicht vorhanden"},
    {EntryKind::Regular, "eine Datei"},
    {EntryKind::Directory, "ein Ordner"},
    {EntryKind::SymbolicLink, "ein symbolischer Link"},
    {EntryKind::Fifo, "eine benannte Pipe (FIFO)"},
    {EntryKind::Socket, "ein Socket"},
    {EntryKind::CharacterDevice, "ein zeichenorientiertes Gerät"},
    {EntryKind::BlockDevice, "ein blockorientiertes Gerät"},
    {EntryKind::Other, "keine gewöhnliche Datei"},
}};

} // namespace

std::string_view EntryKindText(EntryKind kind) {
    for (const auto& entry : kKindTexts)
        if (entry.kind == kind)
            return entry.text;
    return "keine gewöhnliche Datei";
}

bool RegularFile::ReadAll(std::string& content) {
    // Read straight into the string, sized for the whole file and one byte
    // more, so that a file that did not change takes one read and the end.
    constexpr std::size_t kLeastRoom = 4 * 1024;
    content.resize(std::max<std::size_t>(static_cast<std::size_t>(size_) + 1, kLeastRoom));
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size())
            content.resize(content.size() * 2);
        const std::int64_t got = ReadSome(content.data() + filled, content.size() - filled);
        if (got <= 0) {
            content.resize(got < 0 ? 0 : filled);
            return got == 0;
        }
        filled += static_cast<std::size_t>(got);
    }
}

} // namespace qv::platform

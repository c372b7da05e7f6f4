/*
 * Renders the archive as one German HTML page. The page shows the folder tree from the setup's top
 * folder down, with a document count per folder, and then the number of open searches. Next come
 * the entries, each with its index lines, additional text, notes and file link, and finally the
 * recorded Automation Services calls. Every text taken from the archive, the setup or the calls
 * passes through EscapeHtml before it enters the markup.
 */
#include "tools/ix-standin/Page.h"

namespace qv::standin {
namespace {

// "20131231000000" -> "31.12.2013"
std::string ShowDate(const std::string& iso) {
    // Shorter input is shown unchanged. Otherwise only the first eight characters count, read as
    // year, month and day; any time part is dropped.
    if (iso.size() < 8)
        return iso;
    return iso.substr(6, 2) + "." + iso.substr(4, 2) + "." + iso.substr(0, 4);
}

void AppendEntry(std::string& html, const Entry& e, const std::string& ixBase) {
    html += "<section class=\"entry\">\n<h2>" + std::to_string(e.objId) + ": " +
            EscapeHtml(e.name) + "</h2>\n";
    html += "<p>Datum: " + EscapeHtml(ShowDate(e.xDateIso)) + " &middot; Ordner " +
            EscapeHtml(e.parentId) + " &middot; Maske " + EscapeHtml(e.maskId) + "</p>\n";
    // The link targets ixBase + "/files/" + objId. The link text is the file name the client gave,
    // or the stored name when that is empty.
    html += "<p>Datei: <a href=\"" + EscapeHtml(ixBase + "/files/" + std::to_string(e.objId)) +
            "\">" + EscapeHtml(e.fileName.empty() ? e.stored : e.fileName) + "</a> (" +
            std::to_string(e.size) + " Bytes)</p>\n";
    html += "<table>\n<tr><th>Indexzeile</th><th>Werte</th></tr>\n";
    for (const auto& key : e.objKeys) {
        std::string values;
        for (const auto& v : key.values)
            values += (values.empty() ? "" : "<br>") + EscapeHtml(v);
        html += "<tr><td>" + EscapeHtml(key.name) + "</td><td>" + values + "</td></tr>\n";
    }
    html += "</table>\n";
    if (!e.desc.empty())
        html += "<h3>Zusatztext</h3>\n<pre>" + EscapeHtml(e.desc) + "</pre>\n";
    for (const auto& note : e.notes)
        html += "<h3>Haftnotiz</h3>\n<pre>" + EscapeHtml(note.text) + "</pre>\n";
    html += "</section>\n";
}

// The folder `id` with its documents' count and, nested, its sub-folders.
void AppendFolder(std::string& html, const Setup& setup, const Archive& archive, int id) {
    // FindFolder is dereferenced without a check, so `id` must name a folder of the setup. Only
    // kTopFolderId and ids returned by ChildFolders reach this function.
    const Folder& folder = *setup.FindFolder(id);
    const std::string parentId = std::to_string(id);
    std::size_t documents = 0;
    // Documents are matched by comparing their parentId text with the decimal id. This scans every
    // entry once for each folder in the tree.
    for (const auto& [objId, entry] : archive.Entries())
        documents += entry.parentId == parentId ? 1 : 0;
    html += "<li>" + EscapeHtml(folder.name) + " <small>(" + parentId;
    if (documents > 0)
        html += ", " + std::to_string(documents) + (documents == 1 ? " Dokument" : " Dokumente");
    html += ")</small>";
    const auto children = setup.ChildFolders(id);
    if (!children.empty()) {
        html += "\n<ul>\n";
        for (const Folder* child : children)
            AppendFolder(html, setup, archive, child->id);
        html += "</ul>\n";
    }
    html += "</li>\n";
}

} // namespace

std::string EscapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // All five characters with meaning in markup are replaced. The output can therefore stand both
    // in element text and in quoted attribute values, as in the href above.
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string BuildPage(const Archive& archive, const Setup& setup, std::size_t openSearches,
                      const std::string& ixBase) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
        "<title>ix-standin: Archiv</title>"
        "<style>body{font-family:sans-serif;margin:2em}section{border-top:1px solid #999}"
        "td,th{border:1px solid #ccc;padding:2px 6px;text-align:left}</style>"
        "</head><body>\n<h1>Ordner</h1>\n<ul class=\"tree\">\n";
    AppendFolder(html, setup, archive, kTopFolderId);
    html += "</ul>\n<p>Offene Suchen: " + std::to_string(openSearches) + "</p>\n<h1>Archiv</h1>\n";
    if (archive.Entries().empty())
        html += "<p>Noch keine Dokumente.</p>\n";
    // Entries are listed in the reverse of the order Entries() yields them.
    for (auto it = archive.Entries().rbegin(); it != archive.Entries().rend(); ++it)
        AppendEntry(html, it->second, ixBase);
    html += "<h1>Automation-Services-Aufrufe</h1>\n<table>\n<tr><th>name</th><th>param1</"
            "th><th>Anfrage</th></tr>\n";
    for (const auto& call : archive.AsCalls())
        html += "<tr><td>" + EscapeHtml(call.Param("name")) + "</td><td>" +
                EscapeHtml(call.Param("param1")) + "</td><td><code>" + EscapeHtml(call.query) +
                "</code></td></tr>\n";
    html += "</table>\n</body></html>\n";
    return html;
}

} // namespace qv::standin

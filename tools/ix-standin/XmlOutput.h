#pragma once
// XML text as the stand-in writes it: answers, entry files and the archive
// listing.

#include <pugixml.hpp>
#include <string>

namespace qv::standin {

// `doc` saved with pugixml's `indent` and `flags`, every carriage return in
// a text written as "&#13;": pugixml writes it as itself, and a reader turns
// a raw CR LF into LF, so a stored "a\r\nb" would come back as "a\nb".
std::string SaveXml(const pugi::xml_document& doc, const char* indent, unsigned int flags);

} // namespace qv::standin

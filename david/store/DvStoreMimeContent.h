#pragma once
// Internal to qv_david_store: the content of a MIME part byte for byte as the
// stored mail holds it, read by the part's place in the mail rather than
// taken from GMime, and decoded with GMime's decoders.

#include <gmime/gmime.h>
#include <memory>
#include <string>
#include <vector>

namespace qv::dvstore {

// A GObject reference released with the pointer.
struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// The boundaries of the multiparts around a part: a line of any of them ends it.
using Boundaries = std::vector<std::string>;

// The content of a leaf part of the mail `message` (the stream GMime parsed),
// its transfer encoding undone. Throws DvError, saying why, when it cannot be
// read byte for byte.
std::string LeafContent(GMimeStream* message, GMimePart* part, const Boundaries& boundaries);

// An attached message (message/rfc822) as it stands in the mail. Throws
// DvError, saying why, when it cannot be read byte for byte.
std::string AttachedMessage(GMimeStream* message, GMimeObject* part, const Boundaries& boundaries);

} // namespace qv::dvstore

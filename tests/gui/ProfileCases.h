#pragma once
// What the window tests share for their tables: a profile of the written
// Config.xml by name, and table rows that print as their label.

#include "tests/support/ServiceSetup.h"

#include <functional>
#include <ostream>
#include <string>

namespace qv::test {

// The fixture's values, the name, and what `change` sets.
inline ProfileSetup Named(const std::string& name,
                          const std::function<void(ProfileSetup&)>& change = {}) {
    ProfileSetup profile;
    profile.name = name;
    if (change)
        change(profile);
    return profile;
}

template <class Case>
requires requires(const Case& c) {
    c.label;
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.label;
}

} // namespace qv::test

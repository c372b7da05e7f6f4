#pragma once
// The registration of an event source in the application event log, for the
// service's installation: without it the event viewer shows the entries of
// the source with a note that their description is missing.

#include <string>

namespace qv::platform::windows {

// Registers `source` in the application log with `messageFile` (a program or
// library with a message table; empty for none) as its message file.
// Returns 0 or the system's error number.
int RegisterEventSource(const std::string& source, const std::string& messageFile);

// Removes the registration; 0 also when there was none, else the system's
// error number.
int UnregisterEventSource(const std::string& source);

} // namespace qv::platform::windows

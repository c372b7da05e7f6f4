#pragma once
// The Windows layer's text and error conventions: UTF-8 inside the program,
// UTF-16 at every Windows call, and Windows error codes as the errno values
// the platform interfaces report.

#include <string>
#include <string_view>

namespace qv::platform::windows {

// UTF-8 as UTF-16; invalid sequences become U+FFFD.
std::wstring Wide(std::string_view utf8);
// UTF-16 as UTF-8; unpaired surrogates become U+FFFD.
std::string Narrow(std::wstring_view utf16);
// A path for a Windows call: UTF-16 with every '/' turned into '\'.
std::wstring WidePath(std::string_view utf8);

// The errno value that stands for a Windows error code (GetLastError());
// EIO for codes without a closer match.
int ErrnoOf(unsigned long windowsError);
// The errno value of the calling thread's last Windows error.
int LastErrno();

} // namespace qv::platform::windows

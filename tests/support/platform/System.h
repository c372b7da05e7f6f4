#pragma once
// What the system the tests run on is like, for the cases whose expectations
// differ between Linux and Windows; the tests ask these instead of the
// preprocessor.

#include <cerrno>

namespace qv::test {

#ifdef _WIN32
// Whether files have POSIX permission bits and numeric owners, and symbolic
// links, named pipes and sockets can be made by anyone; not so on Windows.
inline constexpr bool kPosixFiles = false;
// Whether `sh` and its scripts can stand in for the programs a test starts.
inline constexpr bool kPosixShell = false;
// The delimiter the program puts between a folder and a name.
inline constexpr const char* kPathDelimiter = "\\";
// The system's error code for a file name that is too long
// (ERROR_FILENAME_EXCED_RANGE).
inline constexpr int kNameTooLongError = 206;
// Whether the settings of the configuration are Windows paths.
inline constexpr bool kWindowsPaths = true;
#else
inline constexpr bool kPosixFiles = true;
inline constexpr bool kPosixShell = true;
inline constexpr const char* kPathDelimiter = "/";
inline constexpr int kNameTooLongError = ENAMETOOLONG;
inline constexpr bool kWindowsPaths = false;
#endif

} // namespace qv::test

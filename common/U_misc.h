#pragma once
// Small free functions shared by both programs: text and file helpers, the
// event-log writer and the file creation time used by the log writer, and for
// the configuration program the service control and desktop helpers.

#include "common/SystemTypes.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Decimal digits of |value|, left-padded with "0" to `width`, then "-" in front
// for a negative value: (7, 2) -> "07", (-7, 3) -> "-007", (123, 2) -> "123".
std::string IntToStrZeroPad(std::int32_t value, std::uint8_t width);

// Pieces of `text` between occurrences of `separator` (one character, given as
// its UTF-8 bytes). Empty pieces are kept, a final empty piece is not:
// "a;;b;" -> {"a", "", "b"}, ";" -> {""}, "" -> {}.
std::vector<std::string> SplitString(std::string_view text, std::string_view separator);

// Replaces control characters and "*/:<>?\| by "_"; also "." unless keepDots.
// Characters above U+007F stay.
std::string ReplaceInvalidFileChars(std::string_view text, bool keepDots);

// `name` as a file name that Windows takes too, the same on every system since
// the files may be shared: the characters above become "_", and so do dots and
// blanks at the end (Windows drops them); a Windows device name (CON, PRN, AUX,
// NUL, COM1-9, LPT1-9, also with an extension) gets a "_" in front.
std::string SafeFileName(std::string_view name);

// Whether Windows takes the file name `name` for a device (CON, NUL.txt, ...).
bool IsWindowsDeviceName(std::string_view name);

// Size of the file in bytes, -1 when it does not exist.
std::int64_t GetFileSizeByName(const std::string& fileName);

// Every decimal digit of `text`, in order, read as one number; -1 when there is
// none. Throws std::out_of_range when the digits do not fit into 32 bits.
std::int32_t ExtractNumber(std::string_view text);

// Writes one entry to the system's event log (syslog on Linux). Never throws.
void WriteEventLog(const std::string& source, const std::string& message, EventKind kind,
                   std::int32_t eventId);

// When the file was created (its birth time where the file system keeps one,
// else its last status change); a zero time point when it does not exist.
DateTime GetFileCreationTime(const std::string& fileName);

// Opens a file or folder with the desktop's default program (xdg-open on
// Linux). Greater than 32 on success, like the Windows shell; 32 when the
// handler cannot be started. Never throws.
std::int32_t RunProgram(const std::string& path, std::uintptr_t ownerWindow = 0);

// The service that the helpers below control.
inline constexpr const char* kServiceName = "qv_Inbridge";
// The Debian package that installs the service's unit.
inline constexpr const char* kPackageName = "qv-inbridge";
// The longest a start or stop waits for the service, however long the service
// manager reports progress.
inline constexpr std::chrono::seconds kServiceWaitLimit{120};

// Stops the service and waits while it reports progress; whether it is
// stopped at the end, else why not in `ErrStr` (German). False at once when
// the service manager or the service cannot be reached (for example: not
// installed).
bool StopServiceAndWait(std::string& ErrStr);
bool StopServiceAndWait();
// Starts the service and waits while it reports progress; whether it runs at
// the end, else why not in `ErrStr`.
bool StartServiceAndWait(std::string& ErrStr);
bool StartServiceAndWait();
// Whether the service runs (a starting service does not yet).
bool IsServiceRunning();

// Which ELO desktop client has a user logged in: 1 professional, 2 office,
// 0 none (always 0 off Windows).
std::int32_t ActiveEloClient();

} // namespace qv

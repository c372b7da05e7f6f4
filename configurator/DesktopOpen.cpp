#include "configurator/DesktopOpen.h"

#include "common/U_misc.h"
#include "configurator/BackgroundWork.h"
#include "configurator/MessagePresenter.h"
#include "configurator/QtText.h"

#include <algorithm>
#include <iterator>

namespace qv {

namespace {

// Above this the shell opened the file.
constexpr std::int32_t kLastFailure = 32;

constexpr char kNotFound[] = "Der Pfad wurde nicht gefunden.";
constexpr char kDenied[] = "Der Zugriff wurde verweigert.";
constexpr char kNoHandler[] = "Auf diesem System ist kein %1 eingerichtet.";
constexpr char kHandlerFailed[] = "Der %1 hat einen Fehler gemeldet (%2).";

struct ShellFailure {
    std::int32_t result;
    const char* text;
};

// The shell's error numbers (those of the Windows shell, which the platform
// layer answers with everywhere); any other is the handler's failure.
constexpr ShellFailure kFailures[] = {
    {2, kNotFound},   // file not found
    {3, kNotFound},   // path not found
    {5, kDenied},     // access denied
    {27, kNoHandler}, // incomplete association
    {31, kNoHandler}, // no association
    {32, kNoHandler}, // the desktop's opener cannot be started
};

// Why the shell's answer `shellResult` (RunProgram's: above 32 when it
// opened) means nothing was opened; empty when it opened.
QString WhyNotOpened(std::int32_t shellResult, const QString& handler) {
    if (shellResult > kLastFailure)
        return {};
    const auto* failure =
        std::find_if(std::begin(kFailures), std::end(kFailures),
                     [&](const ShellFailure& f) { return f.result == shellResult; });
    const char* text = failure == std::end(kFailures) ? kHandlerFailed : failure->text;
    return QString::fromUtf8(text)
        .replace(QStringLiteral("%1"), handler)
        .replace(QStringLiteral("%2"), QString::number(shellResult));
}

QString OpenFailureText(const DesktopItem& item, std::int32_t shellResult) {
    const QString reason = WhyNotOpened(shellResult, item.handler);
    if (reason.isEmpty())
        return {};
    return QStringLiteral("%1 konnte nicht geöffnet werden: %2\n\rPfad: %3")
        .arg(item.subject, reason, item.path);
}

} // namespace

void OpenOnDesktop(BackgroundWork& jobs, QWidget* parent, QWidget* button, DesktopItem item) {
    const std::string path = S(item.path);
    jobs.Run<std::int32_t>([path] { return RunProgram(path); },
                           [parent, item = std::move(item)](std::int32_t result) {
                               if (const QString failure = OpenFailureText(item, result);
                                   !failure.isEmpty())
                                   Messages().Error(parent, failure);
                           },
                           {button});
}

} // namespace qv

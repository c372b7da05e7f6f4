#include "configurator/WindowPlacement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace qv {

namespace {

// The frame a window manager adds before the window is shown: the borders
// and a title bar. Qt's own placement of dialogs reckons with as much.
constexpr QMargins kFrame{10, 40, 10, 10};

QRect Room(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

QSize FittingSize(const QWidget& window, QSize wanted) {
    const QRect room = Room(window);
    if (room.isEmpty())
        return wanted;
    return wanted.boundedTo(room.marginsRemoved(kFrame).size());
}

void FitDialog(QWidget& window, QSize wanted) {
    window.resize(FittingSize(window, wanted));
}

void PlaceOnScreen(QWidget& window, QSize wanted) {
    window.resize(FittingSize(window, wanted));
    const QRect room = Room(window);
    if (room.isEmpty())
        return;
    // The frame as it will be, centred; then moved back into the room, the
    // top left corner last, so that the title bar stays on the screen.
    QRect frame = QRect(QPoint(), window.size()).marginsAdded(kFrame);
    frame.moveCenter(room.center());
    frame.moveRight(std::min(frame.right(), room.right()));
    frame.moveBottom(std::min(frame.bottom(), room.bottom()));
    frame.moveLeft(std::max(frame.left(), room.left()));
    frame.moveTop(std::max(frame.top(), room.top()));
    window.move(frame.topLeft());
}

} // namespace qv

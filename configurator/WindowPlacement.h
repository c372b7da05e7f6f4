#pragma once
// Where the program's windows open: each fits the screen it opens on and lies
// on it, whatever the screen's size and scale. Sizes are Qt's logical pixels,
// so a screen of 2560 × 1600 at scale 2 gives the room of 1280 × 800.

#include <QSize>

class QWidget;

namespace qv {

// `wanted`, made no larger than the room of the screen `window` opens on,
// less a frame with a title bar.
QSize FittingSize(const QWidget& window, QSize wanted);

// Sizes `window` (a dialog) to `wanted` as far as its screen has room; Qt
// centres a dialog over its parent inside the screen when it is shown.
void FitDialog(QWidget& window, QSize wanted);

// Sizes a top-level window to `wanted` as far as its screen has room and
// centres it there; a window that is larger than the screen all the same (its
// controls need more room) keeps its title bar and left edge on the screen.
void PlaceOnScreen(QWidget& window, QSize wanted);

} // namespace qv

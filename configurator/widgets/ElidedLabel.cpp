/*
 * Paints the text shortened to the width of the contents rectangle with the chosen elide mode,
 * while text() keeps the whole of it. The minimum size hint lets a layout squeeze the label to
 * about six average characters.
 */
#include "configurator/widgets/ElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

namespace qv {

namespace {

// How many characters a label keeps at its narrowest.
constexpr int kNarrowestChars = 6;

} // namespace

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QSize ElidedLabel::minimumSizeHint() const {
    QSize hint = QLabel::minimumSizeHint();
    // Example: an average character width of 7 and no margins give 42 pixels; a shorter text keeps
    // its own smaller hint, as the smaller width wins.
    const int narrowest = fontMetrics().averageCharWidth() * kNarrowestChars +
                          contentsMargins().left() + contentsMargins().right();
    hint.setWidth(std::min(hint.width(), narrowest));
    return hint;
}

QString ElidedLabel::ShownText() const {
    return fontMetrics().elidedText(text(), mode_, contentsRect().width());
}

// Painted through the style with the shortened text, since QLabel would paint text() in full.
void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

bool ElidedLabel::event(QEvent* event) {
    // The whole text as the tooltip of a shortened one; a tooltip of its own
    // otherwise.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // A whole text needs no tooltip: any one still shown is closed.
        if (ShownText() != text())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // Handled in both cases, so QLabel does not act on this tooltip event.
        return true;
    }
    return QLabel::event(event);
}

} // namespace qv

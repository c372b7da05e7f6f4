#pragma once
// A one-line label that never widens its window: a text longer than the room
// it is given ends in "…" (or loses its middle), and its tooltip then shows
// the whole text. text() is always the whole text.

#include <QLabel>

namespace qv {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

    // As wide as the whole text when there is room; as narrow as a few
    // characters when there is none.
    QSize minimumSizeHint() const override;
    // The text as it is painted now: whole, or shortened with "…".
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Qt::TextElideMode mode_;
};

} // namespace qv

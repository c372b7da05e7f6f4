#pragma once
// The reason beside a field why what it holds is not taken as it stands (an
// expression that does not compile, a number out of range), in the error
// colour while there is one, and hidden while there is none.

#include <QLabel>

namespace qv {

class CheckLabel : public QLabel {
    Q_OBJECT
public:
    CheckLabel(const QString& objectName, QWidget* parent);

    // Shows `reason`; an empty one hides the label.
    void ShowReason(const QString& reason);
    QString Reason() const { return text(); }
};

} // namespace qv

#pragma once
// The dialog "Profil testen": what a test run of one profile found. The
// problems first (or "Keine Probleme gefunden."), a summary line, the mask
// and the target folder, and a table with one row per element: what would be
// archived from it and where it would go afterwards.

#include "reports/DryRunReport.h"

#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;
class QTableWidget;

namespace qv {

class ProfileTestDialog : public QDialog {
    Q_OBJECT
public:
    // The columns of the element table.
    enum Column { Subject, Sender, Date, Files, ShortName, IndexValues, Notes, After, ColumnCount };
    // How much of a sticky note or additional text the cell "Haftnotiz /
    // Zusatztext" shows; its tooltip holds all of both.
    static constexpr int kShortText = 60;

    // Shows the report's part for `profileName` (the first profile when the
    // report has none of that name).
    ProfileTestDialog(const DryRunReport& report, const QString& profileName,
                      QWidget* parent = nullptr);

private:
    void ShowProblems(const std::vector<std::string>& problems);
    void ShowElements(const DryRunProfile& profile);

    QLabel* lblProfile_ = nullptr;
    QLabel* lblTarget_ = nullptr;
    QLabel* lblProblems_ = nullptr;
    QListWidget* lstProblems_ = nullptr;
    QLabel* lblSummary_ = nullptr;
    QTableWidget* tblElements_ = nullptr;
};

// "Betreff" … "Danach", in the order of the columns.
QStringList ProfileTestColumnTitles();

} // namespace qv

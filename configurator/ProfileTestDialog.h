#pragma once
// The dialog "Profil testen": what a test run of one profile found. The
// problems first (or "Keine Probleme gefunden."), a summary line, the mask
// and the target folder, a list with one row per element and, below it, the
// details of the element selected there: what would be archived from it and
// where it would go afterwards. It fits a screen of 1280 × 800.

#include "reports/DryRunReport.h"

#include <QDialog>
#include <QString>
#include <array>

class QLabel;
class QListWidget;
class QTableWidget;

namespace qv {

class ProfileTestDialog : public QDialog {
    Q_OBJECT
public:
    // The columns of the element list.
    enum Column { Subject, Sender, Date, After, ColumnCount };
    // The lines of the selected element's details, each a label named
    // "lblSubject", "lblSender", … (kDetailNames).
    enum Detail {
        SubjectDetail,
        SenderDetail,
        DateDetail,
        FilesDetail,
        ShortNameDetail,
        IndexValuesDetail,
        StickyNoteDetail,
        AdditionalTextDetail,
        AfterDetail,
        DetailCount
    };
    static constexpr std::array<const char*, DetailCount> kDetailNames = {
        "lblSubject",     "lblSender",     "lblDate",           "lblFiles", "lblShortName",
        "lblIndexValues", "lblStickyNote", "lblAdditionalText", "lblAfter"};

    // Shows the report's part for `profileName` (the first profile when the
    // report has none of that name).
    ProfileTestDialog(const DryRunReport& report, const QString& profileName,
                      QWidget* parent = nullptr);

private:
    QWidget* BuildDetails();
    void ShowProblems(const std::vector<std::string>& problems);
    void ShowElements(const DryRunProfile& profile);
    // The details of the element in `row` of the list; empty for none.
    void ShowDetails(int row);

    std::vector<DryRunElement> elements_;
    QLabel* lblProfile_ = nullptr;
    QLabel* lblTarget_ = nullptr;
    QLabel* lblProblems_ = nullptr;
    QListWidget* lstProblems_ = nullptr;
    QLabel* lblSummary_ = nullptr;
    QTableWidget* tblElements_ = nullptr;
    std::array<QLabel*, DetailCount> details_{};
};

// "Betreff", "Absender", "Datum", "Danach": the titles of the list's columns.
QStringList ProfileTestColumnTitles();

} // namespace qv

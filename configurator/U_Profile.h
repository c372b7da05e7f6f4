#pragma once
// TF_Profil: the small dialog in which a profile name is entered for "Neu",
// "Umbenennen" and "Kopieren". It checks nothing; the caller reads the text
// after OK. One instance lives as long as the program, so the field keeps
// its text between calls unless the caller sets it.

#include <QDialog>

class QLineEdit;

namespace qv {

class TF_Profil : public QDialog {
    Q_OBJECT
public:
    explicit TF_Profil(QWidget* parent = nullptr);

    QLineEdit* E_Profil = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace qv

/*
 * Builds the dialog for a profile name: a caption with the name field as its buddy, and an OK and
 * an "Abbrechen" button below, in a window of fixed size 233 × 93 centred on the primary screen.
 * OK accepts and "Abbrechen" rejects. Every time the dialog is shown, the focus goes to the name
 * field.
 */
#include "configurator/U_Profile.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qv {

TF_Profil::TF_Profil(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TF_Profil"));
    setWindowTitle(QStringLiteral("Profil"));
    // A fixed border: no resizing, no buttons but the close button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* label = new QLabel(QStringLiteral("Profil Name:"), this);
    E_Profil = new QLineEdit(this);
    E_Profil->setObjectName(QStringLiteral("E_Profil"));
    E_Profil->setFixedWidth(217);
    label->setBuddy(E_Profil);
    layout->addWidget(label);
    layout->addWidget(E_Profil);
    // Takes up any spare height, so the buttons sit at the bottom edge.
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    // As the default button, OK is pressed by Enter in the name field, so a name can be confirmed
    // without the mouse.
    ok->setDefault(true);
    ok->setFixedSize(75, 25);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    cancel->setFixedSize(75, 25);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The size is fixed before the move below, because the move centres the dialog by rect();
    // moved earlier, the layout's size would be centred instead.
    setFixedSize(233, 93);
    // Centred on the screen, not on the window that opens it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TF_Profil::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Set after the base showEvent and on every showing, so the reused dialog takes typing at
    // once.
    E_Profil->setFocus();
}

} // namespace qv

// The target folder of a profile, chosen in the ELO desktop client's archive
// tree or, without one, in the ELO folder picker over the Indexserver; without
// either, what to do.

#include "configurator/EloFolderSelect.h"
#include "configurator/MessagePresenter.h"
#include "configurator/U_MainConfig.h"
#include "elo/EloFolderTree.h"
#include "elo/U_ELOClient.h"

#include <QToolButton>

namespace qv {

namespace {

// The picker reads on worker threads of its own: each call waits for the
// window's other users of the session.
class SharedSessionSource final : public EloFolderSource {
public:
    SharedSessionSource(EloFolderSource& source, std::mutex& lock) : source_(source), lock_(lock) {}
    std::optional<TEloEntry> Entry(std::int32_t id, std::string& error) override {
        const std::lock_guard hold(lock_);
        return source_.Entry(id, error);
    }
    std::vector<TEloEntry> ChildFolders(std::int32_t id, std::string& error) override {
        const std::lock_guard hold(lock_);
        return source_.ChildFolders(id, error);
    }

private:
    EloFolderSource& source_;
    std::mutex& lock_;
};

} // namespace

QString TF_MainConfig::NoLoginText(bool clientAvailable) const {
    // Where this system has ELO desktop clients, one of them is the way in.
    if (clientAvailable)
        return QStringLiteral("Bitte starten Sie ELO und melden Sie sich an!");
    // The path to the login as the ribbon names it.
    const QString login =
        QStringLiteral("Global → ") + QString(dxBarLB_IXConnect->text()).remove(QLatin1Char('&'));
    return QStringLiteral("Das Ablageziel wird über den Indexserver gewählt; dazu ist eine "
                          "Anmeldung am Indexserver nötig.\n\rBitte tragen Sie Benutzer, Passwort "
                          "und WSDL ein und melden Sie sich an (%1).")
        .arg(login);
}

std::optional<std::int32_t> TF_MainConfig::Environment::ShowEloPicker(TF_EloFolderSelect& picker,
                                                                      std::int32_t current) {
    return picker.Choose(current);
}

std::optional<std::int32_t> TF_MainConfig::ChooseEloFolder(std::int32_t current) {
    // A running ELO desktop client with a logged-in user shows its own tree.
    TEloClient client;
    if (client.Start() == TEloClient::kStarted) {
        const std::int32_t chosen = client.setDest();
        return chosen > 0 ? std::optional(chosen) : std::nullopt;
    }
    // Otherwise the archive's folders through the window's Indexserver session.
    if (LoginRunning()) {
        Messages().Info(this, QStringLiteral("Die Anmeldung am Indexserver läuft noch. Bitte "
                                             "wählen Sie das Ablageziel, sobald sie beendet ist."));
        return std::nullopt;
    }
    if (!eloLoggedIn_) {
        Messages().Error(this, NoLoginText(client.Available()));
        return std::nullopt;
    }
    if (!env_.pickEloFolder)
        return std::nullopt;
    TEloFolderSource session(session_.Elo());
    SharedSessionSource source(session, session_.Lock());
    TF_EloFolderSelect picker(source, this);
    return env_.pickEloFolder(picker, current);
}

} // namespace qv

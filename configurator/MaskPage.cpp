#include "configurator/MaskPage.h"

#include "configurator/EloSession.h"
#include "configurator/FieldRows.h"
#include "configurator/MessagePresenter.h"
#include "configurator/ProfileList.h"
#include "configurator/QtText.h"
#include "configurator/widgets/FieldGrid.h"
#include "elo/EloRules.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <algorithm>
#include <utility>

namespace qv {

namespace {

// A mask line's position among all lines of its mask, unnamed ones included:
// the number the service keys its index value by.
constexpr int kLinePositionRole = Qt::UserRole;

// What reading a mask's lines brings back from the worker thread.
struct MaskLinesOutcome {
    std::string error;
    std::vector<std::string> lines;
};

// Whether `widget` is `container` or lies inside it (popups of its editors
// included).
bool Within(const QWidget* widget, const QWidget* container) {
    for (; widget; widget = widget->parentWidget())
        if (widget == container)
            return true;
    return false;
}

} // namespace

MaskPage::MaskPage(const QStringList& fieldChoices, const ProfileList& profiles,
                   EloSession& session, QWidget* parent)
    : QWidget(parent), profiles_(profiles), session_(session) {
    setObjectName(QStringLiteral("cxTS_Mask"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Maske"), this), 0, 0);
    cxCB_Mask = new QComboBox(this);
    cxCB_Mask->setObjectName(QStringLiteral("cxCB_Mask"));
    cxCB_Mask->setFixedWidth(283);
    layout->addWidget(cxCB_Mask, 0, 1, Qt::AlignLeft);
    cxG_Mask = new FieldGrid(QStringLiteral("cxG_Mask"),
                             {QStringLiteral("Indexzeile"), QStringLiteral("Feld")}, {156, 131},
                             fieldChoices, this);
    layout->addWidget(cxG_Mask, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);

    connect(cxCB_Mask, &QComboBox::currentIndexChanged, this, &MaskPage::cxCB_MaskPropertiesChange);
    connect(cxG_Mask, &FieldGrid::DropDownClosed, this, &MaskPage::StoreMaskLines);
    focusWatch_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (Within(old, cxG_Mask) && !Within(now, cxG_Mask))
                StoreMaskLines();
        });
}

MaskPage::~MaskPage() {
    EndFocusWatch();
}

void MaskPage::EndFocusWatch() {
    disconnect(focusWatch_);
}

void MaskPage::ShowMasks(TarrMaskEntry masks) {
    // The grid's edits go into their profile before its lines are read anew;
    // no mask is chosen unless the profile's is listed.
    StoreMaskLines();
    masks_ = std::move(masks);
    {
        const QSignalBlocker quiet(cxCB_Mask);
        cxCB_Mask->clear();
        for (const TMaskEntry& mask : masks_)
            cxCB_Mask->addItem(Q(mask.MaskName));
        cxCB_Mask->setCurrentIndex(-1);
    }
    ++maskLinesRequest_;
    SetMaskGridOwner({});
    cxG_Mask->setRowCount(0);
    if (const auto profile = profiles_.Selected())
        Fill(*profile);
}

void MaskPage::Fill(const IXMLProfileType& profile) {
    // Until the profile's mask is found, the grid is nobody's: a reading
    // still under way for another profile is not shown.
    ++maskLinesRequest_;
    SetMaskGridOwner({});
    const auto position = ListedMaskOf(profile);
    {
        // The stored id stays; choosing would write it again. A mask the
        // last login did not list shows as none, never as another
        // profile's mask, which could then not be chosen for this one.
        const QSignalBlocker quiet(cxCB_Mask);
        cxCB_Mask->setCurrentIndex(position.value_or(-1));
    }
    if (!position) {
        cxG_Mask->setRowCount(0);
        return;
    }
    ReadMaskLines(profile, cxCB_Mask->itemText(*position), true);
}

void MaskPage::ShowNoProfile() {
    ++maskLinesRequest_;
    SetMaskGridOwner({});
}

std::optional<int> MaskPage::ListedMaskOf(const IXMLProfileType& profile) const {
    std::int32_t maskId = 0;
    try {
        maskId = profile.ELO()->Mask()->value();
    } catch (const ConfigError&) {
        return std::nullopt;
    }
    const auto found = std::find_if(masks_.begin(), masks_.end(),
                                    [maskId](const TMaskEntry& m) { return m.MaskID == maskId; });
    if (found == masks_.end())
        return std::nullopt;
    const int position = static_cast<int>(found - masks_.begin());
    if (position >= cxCB_Mask->count() || cxCB_Mask->itemText(position) != Q(found->MaskName))
        return std::nullopt;
    return position;
}

void MaskPage::cxCB_MaskPropertiesChange() {
    const auto profile = profiles_.Selected();
    if (!profile || cxCB_Mask->currentIndex() < 0)
        return;
    const QString name = cxCB_Mask->currentText();
    // The chosen entry's own id: two masks may differ only in case.
    const auto chosen = static_cast<std::size_t>(cxCB_Mask->currentIndex());
    profile->ELO()->Mask()->SetValue(chosen < masks_.size() ? masks_[chosen].MaskID
                                                            : elo::FindMaskId(masks_, S(name)));
    ReadMaskLines(*profile, name, false);
}

void MaskPage::ReadMaskLines(const IXMLProfileType& profile, const QString& maskName,
                             bool withStoredItems) {
    cxG_Mask->setRowCount(0);
    SetMaskGridOwner({});
    const int request = ++maskLinesRequest_;
    const pugi::xml_node owner = profile.Node();
    session_.Run<MaskLinesOutcome>(
        [mask = S(maskName)](TElo& elo) {
            MaskLinesOutcome outcome;
            elo.readMaskLines(mask, outcome.error);
            outcome.lines = elo.MaskLines;
            return outcome;
        },
        [this, request, owner, withStoredItems](MaskLinesOutcome outcome) {
            // Another mask or profile was chosen meanwhile.
            const auto profile = profiles_.OfNode(owner);
            if (request != maskLinesRequest_ || !profile)
                return;
            if (!outcome.error.empty()) {
                Messages().Error(window(), Q(outcome.error));
                return;
            }
            ShowMaskLines(outcome.lines);
            SetMaskGridOwner(owner);
            if (withStoredItems)
                ShowIndexItems(*profile->ELO()->Mask());
        });
}

void MaskPage::SetMaskGridOwner(const pugi::xml_node& profile) {
    maskGridProfile_ = profile;
    cxG_Mask->SetEdited(false);
    // Lines that belong to no profile, or to another one, are never stored:
    // the grid shows them but takes no edits.
    cxG_Mask->setEnabled(static_cast<bool>(profile));
}

void MaskPage::ShowMaskLines(const std::vector<std::string>& lines) {
    cxG_Mask->setRowCount(0);
    for (std::size_t position = 0; position < lines.size(); ++position) {
        if (lines[position].empty())
            continue;
        const int row = cxG_Mask->AppendRow();
        auto* line = new QTableWidgetItem(Q(lines[position]));
        line->setFlags(line->flags() & ~Qt::ItemIsEditable);
        line->setData(kLinePositionRole, static_cast<int>(position));
        cxG_Mask->setItem(row, 0, line);
    }
}

void MaskPage::ShowIndexItems(const IXMLMaskType& mask) {
    const int field = cxG_Mask->FieldColumn();
    for (int row = 0; row < cxG_Mask->rowCount(); ++row)
        cxG_Mask->SetText(row, field, QString());
    for (std::int32_t i = 0; i < mask.Count(); ++i) {
        const auto item = mask.index(i);
        const auto position = PositionOf(*item);
        for (int row = 0; position && row < cxG_Mask->rowCount(); ++row)
            if (cxG_Mask->item(row, 0)->data(kLinePositionRole).toInt() == *position)
                cxG_Mask->SetText(row, field, Q(item->Text()));
    }
}

void MaskPage::StoreMaskLines() {
    cxG_Mask->CommitOpenEditor();
    // Only the profile whose mask lines the grid shows.
    const auto profile = profiles_.OfNode(maskGridProfile_);
    if (!profile || !cxG_Mask->Edited())
        return;
    cxG_Mask->SetEdited(false);
    StoreFieldRows(*cxG_Mask, *profile->ELO()->Mask(), [this](int row) {
        return cxG_Mask->item(row, 0)->data(kLinePositionRole).toInt();
    });
}

} // namespace qv

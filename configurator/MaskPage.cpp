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

// Whether `widget` is `container` or lies inside it (popups of its editors
// included).
bool Within(const QWidget* widget, const QWidget* container) {
    for (; widget; widget = widget->parentWidget())
        if (widget == container)
            return true;
    return false;
}

// An index item and the line of the new mask it moves to.
struct CarriedItem {
    std::int32_t position;
    std::string text;
};

// What a change of the mask does with a profile's items: each moves to the
// first line of the new mask that has its old line's name; the rest go.
struct Carried {
    std::vector<CarriedItem> kept;
    // "Line: field" of each item with a field that goes.
    QStringList dropped;
};

// The name of the line `position` in `lines`; nothing when the lines are not
// known, the position is not theirs or the line has no name.
std::optional<std::string> LineName(const std::optional<std::vector<std::string>>& lines,
                                    const std::optional<std::int32_t>& position) {
    if (!lines || !position || *position < 0 ||
        static_cast<std::size_t>(*position) >= lines->size() ||
        (*lines)[static_cast<std::size_t>(*position)].empty())
        return std::nullopt;
    return (*lines)[static_cast<std::size_t>(*position)];
}

Carried CarryItems(const IXMLMaskType& mask,
                   const std::optional<std::vector<std::string>>& oldLines,
                   const std::vector<std::string>& newLines) {
    Carried carried;
    std::vector<bool> taken(newLines.size(), false);
    for (std::int32_t i = 0; i < mask.Count(); ++i) {
        const auto item = mask.index(i);
        const auto position = PositionOf(*item);
        const std::string text = item->Text();
        if (text.empty())
            continue; // no field: nothing to keep
        const auto name = LineName(oldLines, position);
        std::optional<std::size_t> target;
        for (std::size_t line = 0; name && !target && line < newLines.size(); ++line)
            if (!taken[line] && newLines[line] == *name)
                target = line;
        if (target) {
            taken[*target] = true;
            carried.kept.push_back({static_cast<std::int32_t>(*target), text});
        } else {
            const QString line = name       ? Q(*name)
                                 : position ? QStringLiteral("Zeile %1").arg(*position)
                                            : Q(item->Node().attribute("name").value());
            carried.dropped << line + QStringLiteral(": ") + Q(text);
        }
    }
    std::sort(carried.kept.begin(), carried.kept.end(),
              [](const CarriedItem& a, const CarriedItem& b) { return a.position < b.position; });
    return carried;
}

} // namespace

MaskPage::MaskPage(const QStringList& fieldChoices, const ProfileList& profiles,
                   EloSession& session, SettingBindings<IXMLProfileType>::EditNotice edited,
                   QWidget* parent)
    : QWidget(parent), profiles_(profiles), session_(session),
      gridProfile_([this] { return profiles_.OfNode(maskGridProfile_); }, edited) {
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
    // An edit not stored yet is an edit all the same: saving stores it.
    connect(cxG_Mask, &FieldGrid::Changed, this, [edited = std::move(edited)] {
        if (edited)
            edited();
    });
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
    linesProfile_ = {};
    cxG_Mask->setRowCount(0);
    if (const auto profile = profiles_.Selected())
        Fill(*profile);
}

void MaskPage::Fill(const IXMLProfileType& profile) {
    // Until the profile's mask is found, the grid is nobody's: a reading
    // still under way for another profile is not shown.
    ++maskLinesRequest_;
    SetMaskGridOwner({});
    linesProfile_ = {};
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
    ReadMaskLines(profile, cxCB_Mask->itemText(*position),
                  [this](IXMLProfileType& shown, const LinesRead& read) {
                      if (!read.error.empty()) {
                          Messages().Error(window(), Q(read.error));
                          return;
                      }
                      ShowLines(shown, read.lines);
                  });
}

void MaskPage::ShowNoProfile() {
    ++maskLinesRequest_;
    SetMaskGridOwner({});
    linesProfile_ = {};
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
    // The fields typed on the old mask's lines move with the items.
    StoreMaskLines();
    const QString name = cxCB_Mask->currentText();
    // The chosen entry's own id: two masks may differ only in case.
    const auto chosen = static_cast<std::size_t>(cxCB_Mask->currentIndex());
    const std::int32_t maskId =
        chosen < masks_.size() ? masks_[chosen].MaskID : elo::FindMaskId(masks_, S(name));
    // The lines of the profile's mask name the items that can move.
    std::optional<std::vector<std::string>> oldLines;
    if (linesProfile_ == profile->Node())
        oldLines = lines_;
    ReadMaskLines(*profile, name,
                  [this, maskId, name, oldLines](IXMLProfileType& changed, const LinesRead& read) {
                      ChangeMask(changed, maskId, name, oldLines, read);
                  });
}

void MaskPage::ChangeMask(IXMLProfileType& profile, std::int32_t maskId, const QString& maskName,
                          const std::optional<std::vector<std::string>>& oldLines,
                          const LinesRead& read) {
    // A message waits for its answer; what the page shows after it may have
    // been taken over meanwhile (a login that lists the masks anew).
    const int request = maskLinesRequest_;
    // Without the new lines the grid could show nothing that could be
    // stored: the profile keeps its mask and its items.
    if (!read.error.empty()) {
        Messages().Error(window(),
                         Q(read.error) +
                             QStringLiteral("\nDie Maske des Profils bleibt, wie sie war."));
        if (request == maskLinesRequest_)
            ShowOwnMask(profile);
        return;
    }
    const Carried carried = CarryItems(*profile.ELO()->Mask(), oldLines, read.lines);
    if (!carried.dropped.isEmpty()) {
        const bool change = Messages().Question(
            window(), QStringLiteral("Die Maske \"") + maskName +
                          QStringLiteral("\" hat keine Zeile für diese Felder; sie werden "
                                         "entfernt:\n") +
                          carried.dropped.join(QLatin1Char('\n')) +
                          QStringLiteral("\n\nMaske wechseln?"));
        if (request != maskLinesRequest_)
            return; // the page shows something else now: the change is not made
        if (!change) {
            ShowOwnMask(profile);
            return;
        }
    }
    SetMaskGridOwner(profile.Node());
    gridProfile_.Write([&](IXMLProfileType& changed) {
        const auto mask = changed.ELO()->Mask();
        mask->SetValue(maskId);
        mask->Clear();
        for (const CarriedItem& item : carried.kept) {
            const auto index = mask->Add();
            index->SetName(item.position);
            index->SetText(item.text);
        }
    });
    ShowLines(profile, read.lines);
}

void MaskPage::ShowOwnMask(const IXMLProfileType& profile) {
    {
        const QSignalBlocker quiet(cxCB_Mask);
        cxCB_Mask->setCurrentIndex(ListedMaskOf(profile).value_or(-1));
    }
    if (linesProfile_ == profile.Node()) {
        ShowLines(profile, std::vector<std::string>(lines_));
        return;
    }
    cxG_Mask->setRowCount(0);
    SetMaskGridOwner({});
}

void MaskPage::ReadMaskLines(const IXMLProfileType& profile, const QString& maskName,
                             LinesArrived arrived) {
    cxG_Mask->setRowCount(0);
    SetMaskGridOwner({});
    const int request = ++maskLinesRequest_;
    const pugi::xml_node owner = profile.Node();
    session_.Run<LinesRead>(
        [mask = S(maskName)](TElo& elo) {
            LinesRead read;
            elo.readMaskLines(mask, read.error);
            read.lines = elo.MaskLines;
            return read;
        },
        [this, request, owner, arrived = std::move(arrived)](LinesRead read) {
            // Another mask or profile was chosen meanwhile.
            const auto profile = profiles_.OfNode(owner);
            if (request != maskLinesRequest_ || !profile)
                return;
            arrived(*profile, read);
        });
}

void MaskPage::ShowLines(const IXMLProfileType& profile, const std::vector<std::string>& lines) {
    ShowMaskLines(lines);
    SetMaskGridOwner(profile.Node());
    linesProfile_ = profile.Node();
    lines_ = lines;
    ShowIndexItems(*profile.ELO()->Mask());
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
    if (!profiles_.OfNode(maskGridProfile_) || !cxG_Mask->Edited())
        return;
    cxG_Mask->SetEdited(false);
    gridProfile_.Write([this](IXMLProfileType& profile) {
        StoreFieldRows(*cxG_Mask, *profile.ELO()->Mask(), [this](int row) {
            return cxG_Mask->item(row, 0)->data(kLinePositionRole).toInt();
        });
    });
}

} // namespace qv

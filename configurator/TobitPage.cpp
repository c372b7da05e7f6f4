/*
 * Builds the page "Tobit" and ties its controls to the Tobit element of whichever profile
 * ProfileList selects. The folder fields, the delete flag and the filter go through
 * SettingBindings rows. The marker list is handled apart: it is filled from markerNames_ and
 * stored as the text of its position, with FRefreshMarker keeping the filling from being written.
 * The filter's popup holds sample expressions that a double click or Enter copies into the field.
 * CheckFilter shows the filter's compile error whenever the filter applies.
 */
#include "configurator/TobitPage.h"

#include "common/ParseInteger.h"
#include "configurator/ProfileList.h"
#include "configurator/widgets/ButtonEdit.h"
#include "configurator/widgets/CheckLabel.h"
#include "configurator/widgets/PopupEdit.h"
#include "david/FileNameFilter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <utility>

namespace qv {

namespace {

// The entry of "Art" under which the filter of attachment names applies.
constexpr int kProcessAttachments = 2;

// Fits the element parameter of Field, so each row reads and writes the Tobit element found anew
// in the profile it is given.
std::shared_ptr<IXMLTobitType> TobitOf(const IXMLProfileType& profile) {
    return profile.Tobit();
}

// Hands a list's double clicks (anywhere on it, also off the entries) and key
// presses to the page.
class ListInput : public QObject {
public:
    // The filter is parented to the list, which owns it. The viewport gets the filter too, because
    // mouse events on the entries arrive there rather than at the list itself.
    ListInput(QTreeWidget* list, std::function<void()> doubleClick,
              std::function<bool(int key)> keyDown)
        : QObject(list), doubleClick_(std::move(doubleClick)), keyDown_(std::move(keyDown)) {
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
    }

protected:
    // Every double click is consumed. A key press is consumed only when keyDown_ returns true, so
    // other keys, arrows say, still move through the list.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            doubleClick_();
            return true;
        }
        if (event->type() == QEvent::KeyPress)
            return keyDown_(static_cast<QKeyEvent*>(event)->key());
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> doubleClick_;
    std::function<bool(int key)> keyDown_;
};

} // namespace

// The subject source captures `profiles` by reference, so the list must outlive the page, and each
// edit goes to the profile selected at that moment. Build must precede BindSettings, which binds
// the controls it creates.
TobitPage::TobitPage(const ProfileList& profiles, FolderPicker pickFolder, MarkerNames markerNames,
                     SettingBindings<IXMLProfileType>::EditNotice edited, QWidget* parent)
    : QWidget(parent), profiles_(profiles), pickFolder_(std::move(pickFolder)),
      markerNames_(std::move(markerNames)),
      settings_([&profiles] { return profiles.Selected(); }, std::move(edited)) {
    setObjectName(QStringLiteral("cxTS_Tobit"));
    Build();
    BindSettings();
    connect(cxBE_Source, &ButtonEdit::ButtonClicked, this,
            &TobitPage::cxBE_SourcePropertiesButtonClick);
    connect(cxBE_Processed, &ButtonEdit::ButtonClicked, this,
            &TobitPage::cxBE_ProcessedPropertiesButtonClick);
    connect(cxBE_Error, &ButtonEdit::ButtonClicked, this,
            &TobitPage::cxBE_ErrorPropertiesButtonClick);
    connect(cxCB_Marker, &QComboBox::currentIndexChanged, this,
            &TobitPage::cxCB_MarkerPropertiesChange);
    connect(cxPE_Filter, &ButtonEdit::TextChanged, this, &TobitPage::CheckFilter);
    new ListInput(
        cxLV_RegEx, [this] { cxLV_RegExDblClick(); },
        [this](int key) { return cxLV_RegExKeyDown(key); });
}

void TobitPage::Build() {
    auto* layout = new QVBoxLayout(this);
    // Each caption sits above its field and is the field's buddy.
    const auto labeled = [&](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        layout->addWidget(label);
        layout->addWidget(field);
    };
    cxBE_Source = new ButtonEdit(QStringLiteral("cxBE_Source"), this);
    labeled(QStringLiteral("Quelle"), cxBE_Source);
    cxCB_Marker = new QComboBox(this);
    cxCB_Marker->setObjectName(QStringLiteral("cxCB_Marker"));
    cxCB_Marker->setFixedWidth(184);
    labeled(QStringLiteral("Tobit Markierung als Filter verwenden"), cxCB_Marker);
    cxBE_Processed = new ButtonEdit(QStringLiteral("cxBE_Processed"), this);
    labeled(QStringLiteral("Verarbeitet"), cxBE_Processed);
    cxBE_Error = new ButtonEdit(QStringLiteral("cxBE_Error"), this);
    labeled(QStringLiteral("Fehler"), cxBE_Error);
    cxCB_Delete =
        new QCheckBox(QStringLiteral("Lösche Element nach erfolgreicher Übernahme"), this);
    cxCB_Delete->setObjectName(QStringLiteral("cxCB_Delete"));
    layout->addWidget(cxCB_Delete);
    cxPE_Filter = new PopupEdit(QStringLiteral("cxPE_Filter"), this);
    labeled(QStringLiteral("Filter für eMail Dateianhänge (Regulärer Ausdruck)"), cxPE_Filter);
    filterCheck_ = new CheckLabel(QStringLiteral("filterCheck"), this);
    filterCheck_->setWordWrap(true);
    layout->addWidget(filterCheck_);
    layout->addStretch(1);
    // This comes last, since the list is handed to cxPE_Filter, which must already exist.
    BuildRegExList();
}

void TobitPage::BuildRegExList() {
    cxLV_RegEx = new QTreeWidget;
    cxLV_RegEx->setObjectName(QStringLiteral("cxLV_RegEx"));
    cxLV_RegEx->setRootIsDecorated(false);
    cxLV_RegEx->setHeaderLabels({QStringLiteral("RegEx"), QStringLiteral("Beschreibung")});
    const std::pair<const char*, const char*> filters[] = {
        {"(RE)[0-9]*\\.((PDF)|(pdf))",
         "Dateiname beginnt mit RE dann eine beliebige Nummer und als Dateiendung pdf."},
        {".*\\.((PDF)|(pdf))", "Beliebiger Dateiname mit pdf als Endung."},
        {"^[0-9][0-9]{4}\\.((pdf)|(PDF))",
         "Begint mit einer Zahl und 4 weiteren Zahlen dann kommt ein Punkt und die Endung pdf."},
    };
    for (const auto& [pattern, text] : filters)
        new QTreeWidgetItem(cxLV_RegEx, {QString::fromUtf8(pattern), QString::fromUtf8(text)});
    // The pattern column takes the spare width; the description keeps 200 pixels.
    cxLV_RegEx->header()->setStretchLastSection(false);
    cxLV_RegEx->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    cxLV_RegEx->header()->resizeSection(1, 200);
    cxPE_Filter->SetPopupContent(cxLV_RegEx);
}

void TobitPage::BindSettings() {
    // Fill shows these rows in this order.
    settings_.Text(cxBE_Source, Field(TobitOf, &IXMLTobitType::Source, &IXMLTobitType::SetSource));
    settings_.Text(cxBE_Processed,
                   Field(TobitOf, &IXMLTobitType::Processed, &IXMLTobitType::SetProcessed));
    settings_.Text(cxBE_Error, Field(TobitOf, &IXMLTobitType::Error, &IXMLTobitType::SetError));
    settings_.Flag(cxCB_Delete, Field(TobitOf, &IXMLTobitType::Delete, &IXMLTobitType::SetDelete));
    settings_.Text(cxPE_Filter, Field(TobitOf, &IXMLTobitType::Filter, &IXMLTobitType::SetFilter));
}

void TobitPage::Fill(const IXMLProfileType& profile) {
    // The rows come first. The marker is not a row and is filled after them. Then the filter check
    // runs on the text just shown, rather than waiting for a change signal.
    settings_.Fill(profile);
    FillMarker(*profile.Tobit());
    CheckFilter();
}

void TobitPage::ShowProcess(int process) {
    // Example: any kind other than kProcessAttachments disables the filter, and CheckFilter then
    // clears the reason, because it only checks an enabled field.
    cxPE_Filter->setEnabled(process == kProcessAttachments);
    CheckFilter();
}

void TobitPage::CheckFilter() {
    // The import compiles the filter by the same rule and reports the same
    // text; other kinds of profile do not use it.
    const auto error =
        cxPE_Filter->isEnabledTo(this) ? FileNameFilterError(S(cxPE_Filter->Text())) : std::nullopt;
    filterCheck_->ShowReason(error ? Q(*error) : QString());
}

void TobitPage::FillMarker(const IXMLTobitType& tobit) {
    // Clearing and refilling the box fires its change signal into cxCB_MarkerPropertiesChange;
    // with the flag off, none of that is written.
    FRefreshMarker = false;
    cxCB_Marker->clear();
    for (const QString& marker : markerNames_())
        cxCB_Marker->addItem(marker);
    // The box shows no entry until a stored marker parses, so an empty list or unparsable text
    // leaves it blank. Example: "3" with five names picks entry 3, and "-2" picks entry 0.
    cxCB_Marker->setCurrentIndex(-1);
    if (cxCB_Marker->count() > 0)
        if (const auto marker = ParseInteger<std::int32_t>(tobit.Marker()))
            cxCB_Marker->setCurrentIndex(std::max(*marker, 0)); // beyond the list: none
    FRefreshMarker = true;
}

void TobitPage::cxCB_MarkerPropertiesChange() {
    if (!FRefreshMarker)
        return;
    // The marker is stored as the decimal text of the position, or -1 when no entry is chosen.
    // With no selected profile, Write changes nothing.
    const std::string marker = std::to_string(cxCB_Marker->currentIndex());
    settings_.Write([&marker](IXMLProfileType& profile) { profile.Tobit()->SetMarker(marker); });
}

void TobitPage::PickDavidFolder(ButtonEdit* field) {
    // Every folder field starts at the source folder.
    settings_.Choose(field, [this](const IXMLProfileType& profile, const std::string&) {
        return pickFolder_(Q(profile.Tobit()->Source()));
    });
}

void TobitPage::cxBE_SourcePropertiesButtonClick() {
    PickDavidFolder(cxBE_Source);
}

void TobitPage::cxBE_ProcessedPropertiesButtonClick() {
    PickDavidFolder(cxBE_Processed);
}

void TobitPage::cxBE_ErrorPropertiesButtonClick() {
    PickDavidFolder(cxBE_Error);
}

void TobitPage::cxLV_RegExDblClick() {
    TakeRegExFromList();
}

bool TobitPage::cxLV_RegExKeyDown(int key) {
    // Return and the keypad's Enter act; every other key goes on to the list.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    TakeRegExFromList();
    return true;
}

void TobitPage::TakeRegExFromList() {
    const QList<QTreeWidgetItem*> selected = cxLV_RegEx->selectedItems();
    // The field's change writes Filter.
    cxPE_Filter->Edit()->setText(selected.isEmpty() ? QString() : selected.front()->text(0));
    // The popup closes whichever way the entry was taken.
    cxPE_Filter->ClosePopup();
}

} // namespace qv

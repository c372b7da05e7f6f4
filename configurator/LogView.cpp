/*
 * Shows one log file of a folder and follows it while it grows. A timer started by the constructor
 * calls RefreshList, which lists the folder's log files newest first and opens a newer file only
 * when the newest one was being shown, and then Follow, which appends the bytes written since the
 * last read. The read offset, the file's first bytes and a UTF-8 decoder make up the state of the
 * shown file. Reload resets that state and reads the file from its start, both when another file
 * is opened and when the shown one shrank or was replaced. Find searches the text area from the
 * cursor, wrapping once round the end.
 */
#include "configurator/LogView.h"

#include "configurator/WindowPlacement.h"
#include "configurator/widgets/ElidedLabel.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

namespace {

// How many leading bytes tell one file from its replacement.
constexpr qint64 kHeadBytes = 512;

const QString kNotFound = QStringLiteral("Nicht gefunden.");

// The day and the start counter of a log file's name; nothing for other files.
std::optional<std::pair<QString, qulonglong>> LogFileKey(const QString& name) {
    // The day is taken as text, which orders correctly because it has exactly eight digits. The
    // counter is turned into a number, so a counter of 10 ranks above 9, where a text comparison
    // would put "9" first.
    static const QRegularExpression kPattern(QStringLiteral("^(\\d{8})_(\\d+)_qv_Inbridge\\.txt$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kPattern.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    return std::pair{match.captured(1), match.captured(2).toULongLong()};
}

// Gives the widget its object name and hands the same pointer back, so a widget can be created and
// named in one expression.
template <class Widget> Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

QStringList LogFilesNewestFirst(const QStringList& names) {
    // Names that are not log files are dropped here. The rest are sorted descending by day, then
    // by counter, and by the whole name where both are equal.
    std::vector<std::pair<std::pair<QString, qulonglong>, QString>> keyed;
    for (const QString& name : names)
        if (const auto key = LogFileKey(name))
            keyed.emplace_back(*key, name);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a > b; });
    QStringList sorted;
    for (const auto& entry : keyed)
        sorted.append(entry.second);
    return sorted;
}

LogView::LogView(const QString& folder, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlgLog"));
    setWindowTitle(QStringLiteral("Protokoll"));
    FitDialog(*this, QSize(960, 600));

    auto* files = new QWidget(this);
    auto* filesLayout = new QVBoxLayout(files);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    filesLayout->addWidget(new QLabel(QStringLiteral("Logdateien (neueste zuerst)"), files));
    lstLogFiles_ = Named(new QListWidget(files), "lstLogFiles");
    filesLayout->addWidget(lstLogFiles_);

    auto* shown = new QWidget(this);
    auto* shownLayout = new QVBoxLayout(shown);
    shownLayout->setContentsMargins(0, 0, 0, 0);
    // A deep log folder loses the middle of its path, not the screen.
    lblLogFile_ = Named(new ElidedLabel(Qt::ElideMiddle, shown), "lblLogFile");
    shownLayout->addWidget(lblLogFile_);
    txtLog_ = Named(new QPlainTextEdit(shown), "txtLog");
    txtLog_->setReadOnly(true);
    txtLog_->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtLog_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    shownLayout->addWidget(txtLog_, 1);

    auto* findRow = new QHBoxLayout;
    auto* findLabel = new QLabel(QStringLiteral("Suchen:"), shown);
    edtFind_ = Named(new QLineEdit(shown), "edtFind");
    edtFind_->setPlaceholderText(QStringLiteral("Text im Protokoll"));
    findLabel->setBuddy(edtFind_);
    btnFindNext_ = Named(new QPushButton(QStringLiteral("Weitersuchen"), shown), "btnFindNext");
    btnFindPrevious_ = Named(new QPushButton(QStringLiteral("Zurück"), shown), "btnFindPrevious");
    // Enter in the field searches on; it must not close the dialog.
    btnFindNext_->setAutoDefault(false);
    btnFindPrevious_->setAutoDefault(false);
    lblFindResult_ = Named(new QLabel(shown), "lblFindResult");
    findRow->addWidget(findLabel);
    findRow->addWidget(edtFind_, 1);
    findRow->addWidget(btnFindNext_);
    findRow->addWidget(btnFindPrevious_);
    findRow->addWidget(lblFindResult_);
    shownLayout->addLayout(findRow);

    auto* splitter = Named(new QSplitter(Qt::Horizontal, this), "splLog");
    splitter->addWidget(files);
    splitter->addWidget(shown);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 740});

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setText(QStringLiteral("Schließen"));
    close->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The list is also emptied when it is rebuilt, and then the text is empty. The shown file is
    // not opened again, because that would read it anew from its start.
    connect(lstLogFiles_, &QListWidget::currentTextChanged, this, [this](const QString& name) {
        if (!name.isEmpty() && name != shownName_)
            OpenFile(name);
    });
    connect(edtFind_, &QLineEdit::returnPressed, this, &LogView::FindNext);
    connect(edtFind_, &QLineEdit::textChanged, lblFindResult_, &QLabel::clear);
    connect(btnFindNext_, &QPushButton::clicked, this, &LogView::FindNext);
    connect(btnFindPrevious_, &QPushButton::clicked, this, &LogView::FindPrevious);
    timer_ = new QTimer(this);
    timer_->setInterval(kPollMs);
    // Each tick lists the folder first and only then follows the shown file, so when a newer file
    // has just been opened it is the one followed.
    connect(timer_, &QTimer::timeout, this, [this] {
        RefreshList();
        Follow();
    });
    // The folder is filled before the timer starts, so the newest file appears at once rather than
    // after the first tick.
    SetFolder(folder);
    timer_->start();
}

QString LogView::FullPath(const QString& name) const {
    return QDir(folder_).filePath(name);
}

void LogView::SetFolder(const QString& folder) {
    // Clearing the shown name makes RefreshList treat the view as showing the newest file, so it
    // opens the folder's newest one.
    folder_ = folder;
    names_.clear();
    shownName_.clear();
    lstLogFiles_->clear();
    txtLog_->clear();
    RefreshList();
    // After RefreshList the name is still empty only when the folder has no log file, or does not
    // exist.
    if (shownName_.isEmpty())
        lblLogFile_->setText(QDir(folder_).exists()
                                 ? QStringLiteral("Im Ordner %1 gibt es keine Logdatei.")
                                       .arg(QDir::toNativeSeparators(folder_))
                                 : QStringLiteral("Den Ordner %1 gibt es nicht.")
                                       .arg(QDir::toNativeSeparators(folder_)));
}

void LogView::RefreshList() {
    const QStringList names = LogFilesNewestFirst(QDir(folder_).entryList(QDir::Files));
    // Worked out from the previous list, before `names_` is replaced, because it asks whether the
    // old front entry was the one shown.
    const bool showedNewest =
        shownName_.isEmpty() || (!names_.isEmpty() && shownName_ == names_.front());
    if (names != names_) {
        names_ = names;
        // Rebuilding the list would emit currentTextChanged and open whichever file became
        // current.
        const QSignalBlocker quiet(lstLogFiles_);
        lstLogFiles_->clear();
        lstLogFiles_->addItems(names_);
        // indexOf gives -1 when the shown file is no longer listed, which leaves no row selected.
        lstLogFiles_->setCurrentRow(static_cast<int>(names_.indexOf(shownName_)));
    }
    // A new service start or a new day begins a new file: follow it.
    if (showedNewest && !names_.isEmpty() && names_.front() != shownName_)
        OpenFile(names_.front());
}

void LogView::OpenFile(const QString& name) {
    shownName_ = name;
    {
        // Only moves the selection onto the opened file; the blocker keeps this from calling
        // OpenFile again.
        const QSignalBlocker quiet(lstLogFiles_);
        lstLogFiles_->setCurrentRow(static_cast<int>(names_.indexOf(name)));
    }
    lblLogFile_->setText(
        QStringLiteral("Logdatei: %1").arg(QDir::toNativeSeparators(FullPath(name))));
    lblFindResult_->clear();
    Reload();
}

void LogView::Reload() {
    txtLog_->clear();
    offset_ = 0;
    head_.clear();
    // A fresh decoder drops any partial character that was left over from the previous file.
    decoder_ = QStringDecoder(QStringDecoder::Utf8);
    AppendNewBytes();
    QScrollBar* bar = txtLog_->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void LogView::Follow() {
    if (shownName_.isEmpty())
        return;
    QFile file(FullPath(shownName_));
    if (!file.open(QIODevice::ReadOnly))
        return; // gone for now; the list shows what is left
    const QByteArray head = file.read(kHeadBytes);
    // It counts as replaced when it is now shorter than what has been read, or when its first
    // bytes no longer begin with the stored head. Example: a head of 100 bytes, with the file
    // grown to 600 bytes, is still the start of its new 512 bytes, so the file is followed.
    const bool replaced = file.size() < offset_ || !head.startsWith(head_);
    file.close();
    if (replaced)
        Reload();
    else
        AppendNewBytes();
}

void LogView::AppendNewBytes() {
    QFile file(FullPath(shownName_));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A file that was shorter than kHeadBytes when it was first read has its head read again on
    // each call, so the head grows along with the file.
    if (head_.size() < kHeadBytes)
        head_ = file.read(kHeadBytes);
    // Returns when nothing was added, or when the seek fails; the offset is then left unchanged.
    if (file.size() <= offset_ || !file.seek(offset_))
        return;
    const QByteArray bytes = file.readAll();
    // The offset counts bytes, not characters, so it stays comparable with the file's size.
    offset_ += bytes.size();
    // The service writes CR LF; a cut inside a character waits in the decoder.
    QString text = decoder_.decode(bytes);
    text.remove(QLatin1Char('\r'));
    if (text.isEmpty())
        return;
    QScrollBar* bar = txtLog_->verticalScrollBar();
    // Read before the insert, which raises the scroll bar's maximum.
    const bool atEnd = bar->value() >= bar->maximum();
    const int keptPosition = bar->value();
    // A separate cursor appends the text without moving the user's cursor or selection.
    QTextCursor end(txtLog_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    // Stay at the end only when the reader was there.
    bar->setValue(atEnd ? bar->maximum() : keptPosition);
}

bool LogView::FindNext() {
    return Find(false);
}

bool LogView::FindPrevious() {
    return Find(true);
}

bool LogView::Find(bool backward) {
    const QString text = edtFind_->text();
    lblFindResult_->clear();
    if (text.isEmpty())
        return false;
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    const QTextDocument* document = txtLog_->document();
    // Starts from the current cursor, which holds the last match, so repeated searches step from
    // one match to the next.
    QTextCursor match = document->find(text, txtLog_->textCursor(), flags);
    if (match.isNull()) {
        // Round the end: from the other end of the text.
        QTextCursor from(txtLog_->document());
        // Forward searches wrap to the start and backward searches to the end; each wrap happens
        // at most once per call.
        from.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        match = document->find(text, from, flags);
    }
    if (match.isNull()) {
        lblFindResult_->setText(kNotFound);
        return false;
    }
    // Selecting the match makes it the starting point of the next search.
    txtLog_->setTextCursor(match);
    txtLog_->ensureCursorVisible();
    return true;
}

} // namespace qv

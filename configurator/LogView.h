#pragma once
// The dialog "Protokoll": shows the newest log file of the service's log
// folder and follows it while the service writes, finds text in it, and
// lists the other log files of the folder (newest first) to open one of them.

#include <QDialog>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace qv {

class LogView : public QDialog {
    Q_OBJECT
public:
    // How often the shown file is looked at for new lines.
    static constexpr int kPollMs = 1000;

    explicit LogView(const QString& folder, QWidget* parent = nullptr);

    // Shows the log files of `folder` and opens the newest.
    void SetFolder(const QString& folder);
    // Lists the folder's log files anew; a newer file than the one shown is
    // opened when the newest was shown.
    void RefreshList();
    // Opens a log file of the folder by its name.
    void OpenFile(const QString& name);
    // Appends what the shown file gained since it was last read; a file that
    // shrank or was replaced is read anew (the timer calls it).
    void Follow();
    // Selects the next or previous match of the search field, from the
    // selection on and round the end; "Nicht gefunden." when there is none.
    bool FindNext();
    bool FindPrevious();

    QString Folder() const { return folder_; }
    QString ShownFile() const { return shownName_; }

private:
    bool Find(bool backward);
    void Reload();
    // Reads from `offset_` to the end and appends the text.
    void AppendNewBytes();
    QString FullPath(const QString& name) const;

    QString folder_;
    QStringList names_; // newest first
    QString shownName_;
    qint64 offset_ = 0;
    // The first bytes of the shown file: other ones mean it was replaced.
    QByteArray head_;
    QStringDecoder decoder_{QStringDecoder::Utf8};

    QListWidget* lstLogFiles_ = nullptr;
    QLabel* lblLogFile_ = nullptr;
    QPlainTextEdit* txtLog_ = nullptr;
    QLineEdit* edtFind_ = nullptr;
    QPushButton* btnFindNext_ = nullptr;
    QPushButton* btnFindPrevious_ = nullptr;
    QLabel* lblFindResult_ = nullptr;
    QTimer* timer_ = nullptr;
};

// The log files among `names` ("yyyymmdd_<counter>_qv_Inbridge.txt"), newest
// first: by day, then by the service start's counter.
QStringList LogFilesNewestFirst(const QStringList& names);

} // namespace qv

#pragma once

#include "session/file_downloader.h"
#include "session/progress_monitor.h"
#include "ui/wizard/wizard_dlg.h"

#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;

namespace lorvane {

class FileNameEdit;

// The first page of a one-file import from a URL: the address, the local file it is saved to,
// Save File with its progress, and Stop.
class OpenUrlDlg final : public WizardDlg, private ProgressControls {
    Q_OBJECT
public:
    explicit OpenUrlDlg(const QString& sourceType, QWidget* parent = nullptr);
    ~OpenUrlDlg() override;

    QString Url() const;
    QString SaveToFileName() const;
    void SetUrl(const QString& url);
    void SetSaveToFileName(const QString& fileName);

    // Save File: downloads the URL into the save-to file (after checking both boxes).
    void SaveFile();
    // Stop: cuts the running download short; nothing is written.
    void StopSave();
    // The page's own check before Next: both boxes filled and the file completely downloaded.
    bool CheckPage();
    bool IsDownloading() const { return downloading_; }
    FileDownloader& Downloader() { return *downloader_; }

    // The application-data folder + the URL's last path segment (up to "?" or "#", "a" when
    // nothing is left, without its extension) + "." + the source type's extension.
    static QString SaveToNameOfUrl(const QString& url, const QString& sourceType);

private:
    // ProgressControls, over the page's bar and labels.
    void SetBarMaximum(qint64 max) override;
    qint64 BarMaximum() const override { return barMaximum_; }
    void SetBarPosition(qint64 pos) override;
    void SetStatusLabel(const QString& text) override;
    QString StatusLabel() const override;
    void SetPercentLabel(const QString& text) override;
    void SetErrorLabel(const QString& text) override;

    bool barAtMaximum() const;
    void download();

    QString sourceType_;
    QLineEdit* edtUrl_;
    FileNameEdit* edtSaveToFileName_;
    QPushButton* btnSaveFile_;
    QPushButton* btnStopSave_;
    QProgressBar* pgSaveFile_;
    QLabel* lblPercent_;
    QLabel* lblMessage_;
    QLabel* lblNotify_;
    qint64 barMaximum_ = 100;
    qint64 barScale_ = 1; // a bar counts in ints: big files are shown in larger units
    bool downloading_ = false;
    std::unique_ptr<GUIProgressMonitor> monitor_;
    std::unique_ptr<FileDownloader> downloader_;
};

} // namespace lorvane

#include "session/file_downloader.h"

#include "app/run_mode.h"
#include "platform/error.h"
#include "session/convert_status.h"
#include "session/progress_monitor.h"

#include <QCoreApplication>

namespace lorvane {

namespace {
MockProgressMonitor& idleMonitor() {
    static MockProgressMonitor monitor;
    return monitor;
}
} // namespace

FileDownloader::FileDownloader() : monitor_(&idleMonitor()) {}

bool FileDownloader::LengthKnown() const {
    return !TransferEncoding.toLower().contains(QStringLiteral("chunked")) && ContentLength > 0;
}

void FileDownloader::Download(const QString& url, const QString& fileName) {
    // The window's events run during the transfer: a second start must not nest inside the first.
    if (busy_)
        throw Error(QStringLiteral("A download is already running."));
    busy_ = true;
    ProgressMonitor& monitor = monitor_ ? *monitor_ : idleMonitor();
    Stopped = false;
    FakeProgress = 0;
    ContentLength = 0;
    TransferEncoding.clear();
    monitor.Reset();
    UrlTransferResult result;
    try {
        result = FetchUrlToFile(url, fileName, this);
    } catch (...) {
        busy_ = false;
        monitor.Progress(0);
        monitor.SetStatusText(QStringLiteral("Download Failed."));
        throw;
    }
    busy_ = false;
    if (result == UrlTransferResult::Stopped) {
        monitor.Progress(0);
        monitor.SetStatusText(QStringLiteral("Download Stopped."));
        return;
    }
    monitor.Finish(LengthKnown() ? ContentLength : 100);
    monitor.SetStatusText(QStringLiteral("Download Complete."));
}

void FileDownloader::BodyStarted(qint64 contentLength, const QString& transferEncoding) {
    ProgressMonitor& monitor = monitor_ ? *monitor_ : idleMonitor();
    ContentLength = contentLength;
    TransferEncoding = transferEncoding;
    monitor.SetTotal(LengthKnown() ? ContentLength : 100);
    if (auto* gui = dynamic_cast<GUIProgressMonitor*>(&monitor))
        gui->StartTime = TickCount();
}

void FileDownloader::PieceReceived(qint64 received) {
    ProgressMonitor& monitor = monitor_ ? *monitor_ : idleMonitor();
    if (LengthKnown()) {
        monitor.Progress(received);
    } else {
        if (FakeProgress > 90)
            FakeProgress = 80;
        FakeProgress += 5;
        monitor.Progress(FakeProgress);
    }
    if (IsWindowMode())
        QCoreApplication::processEvents();
}

bool FileDownloader::ShouldStop() {
    // Also between pieces, so Stop arrives while the server is silent.
    if (IsWindowMode() && !Stopped)
        QCoreApplication::processEvents();
    return Stopped;
}

} // namespace lorvane

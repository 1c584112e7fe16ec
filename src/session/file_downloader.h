#pragma once

#include "source/url_download.h"

#include <QString>

namespace lorvane {

class ProgressMonitor;

// Fetches a source file from an http or https URL and shows the transfer on a progress monitor:
// the bytes received when the length is announced, otherwise a stand-in value that climbs by 5 and
// cycles between 85 and 95 of 100.
class FileDownloader final : private UrlTransferEvents {
public:
    FileDownloader();

    void SetMonitor(ProgressMonitor* monitor) { monitor_ = monitor; }
    // Raises Error with the reason when the download failed; returns quietly when stopped. The file
    // is replaced only by a completed download.
    void Download(const QString& url, const QString& fileName);
    // Cuts the running download short ("Download Stopped.").
    void Stop() { Stopped = true; }
    bool LengthKnown() const;

    qint64 ContentLength = 0;
    QString TransferEncoding;
    bool Stopped = false;
    qint64 FakeProgress = 0;

private:
    void BodyStarted(qint64 contentLength, const QString& transferEncoding) override;
    void PieceReceived(qint64 received) override;
    bool ShouldStop() override;

    ProgressMonitor* monitor_ = nullptr;
    bool busy_ = false;
};

} // namespace lorvane

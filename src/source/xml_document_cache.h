#pragma once

#include "source/xml_document.h"

#include <QString>
#include <mutex>
#include <vector>

namespace lorvane {

// Parsed documents kept for reuse, since the source page reopens the same file for every click and
// preview. A document is parsed again when its file's size or modification time changed. The cache
// holds at most kMaxDocuments documents and, apart from the one asked for last, at most
// PlatformSettings::DocumentCacheBytes of trees; the oldest (first added) go first. Readers share
// ownership of their document, so dropping it here never pulls it from under a reader. Two runs
// may use the cache at once: every call takes the cache's lock, parsing happens outside it.
class XmlDocCache {
public:
    static constexpr int kMaxDocuments = 21;

    static XmlDocCache& Global();

    // The cached document of the path, parsed when it is new or its file changed. A file that
    // cannot be read raises the file-open error.
    XmlDocumentPtr GetDocument(const QString& path);
    // The cached document of the path when it is there and its file unchanged, else null; never parses.
    XmlDocumentPtr FindCurrent(const QString& path) const;
    // Drops what is over the limits and not in use.
    void Trim();
    // Drops every document no reader holds.
    void DropUnused();
    void Clear();

    int Count() const;
    qint64 Bytes() const;
    bool Contains(const QString& path) const;
    // Number of parses so far (for tests).
    int ParseCount() const;

private:
    struct Entry {
        QString path;
        qint64 size = -1;
        qint64 mtimeNs = 0;
        XmlDocumentPtr doc;
        qint64 bytes = 0;
    };

    void trim(const QString* keepPath);
    qint64 bytes() const;

    mutable std::mutex mutex_;
    std::vector<Entry> entries_; // in the order they were first added
    int parses_ = 0;
};

// One file's tree held outside the cache, parsed again when the file changed. Asked for another
// file, it lets go of the tree it held before parsing the next, so only one is ever held.
class XmlOwnTree {
public:
    XmlDocumentPtr Get(const QString& path);
    void Clear() { doc_.reset(); }

private:
    QString path_;
    qint64 size_ = -1;
    qint64 mtimeNs_ = 0;
    XmlDocumentPtr doc_;
};

} // namespace lorvane

#include "source/xml_document_cache.h"

#include "app/app_settings.h"

#include <QFile>
#include <algorithm>
#include <sys/stat.h>

namespace lorvane {

namespace {

// Size and modification time in nanoseconds: a file rewritten within the same second is seen.
bool statFile(const QString& path, qint64* size, qint64* mtimeNs) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *size = qint64(st.st_size);
    *mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

} // namespace

XmlDocCache& XmlDocCache::Global() {
    static XmlDocCache cache;
    return cache;
}

XmlDocumentPtr XmlDocCache::GetDocument(const QString& path) {
    qint64 size = -1;
    qint64 mtimeNs = 0;
    const bool exists = statFile(path, &size, &mtimeNs);
    // Paths compare exactly: on Linux "A.xml" and "a.xml" are different files.
    auto find = [&] {
        return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path; });
    };
    {
        const std::lock_guard lock(mutex_);
        auto it = find();
        if (it != entries_.end() && exists && it->size == size && it->mtimeNs == mtimeNs)
            return it->doc;
        if (it == entries_.end()) {
            // Make room before parsing, so a new document never meets 21 others.
            while (int(entries_.size()) >= kMaxDocuments) {
                auto victim = std::find_if(entries_.begin(), entries_.end(),
                                           [](const Entry& e) { return e.doc.use_count() == 1; });
                if (victim == entries_.end())
                    break;
                entries_.erase(victim);
            }
        }
    }
    // Parsed without the lock, so another run's parse of another file need not wait. The stamp
    // taken before parsing: a change after it makes the next call parse again.
    XmlDocumentPtr doc = XmlDocument::Load(path); // raises the file-open error
    if (!exists)
        size = -1;

    Entry entry{path, size, mtimeNs, doc, qint64(doc->MemoryBytes())};
    const std::lock_guard lock(mutex_);
    ++parses_;
    // A changed file is parsed again in the same place; a reader may still hold the old tree.
    auto it = find();
    if (it != entries_.end())
        *it = std::move(entry);
    else
        entries_.push_back(std::move(entry));
    trim(&path);
    return doc;
}

XmlDocumentPtr XmlDocCache::FindCurrent(const QString& path) const {
    qint64 size = -1;
    qint64 mtimeNs = 0;
    if (!statFile(path, &size, &mtimeNs))
        return {};
    const std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
        if (e.path == path && e.size == size && e.mtimeNs == mtimeNs)
            return e.doc;
    return {};
}

void XmlDocCache::Trim() {
    const std::lock_guard lock(mutex_);
    trim(nullptr);
}

void XmlDocCache::DropUnused() {
    const std::lock_guard lock(mutex_);
    std::erase_if(entries_, [](const Entry& e) { return e.doc.use_count() == 1; });
}

// Callers hold the lock. A document in use has more owners than the cache; only a reader that
// got it here can add one, and that takes the lock, so use_count() == 1 cannot change under us.
void XmlDocCache::trim(const QString* keepPath) {
    const qint64 budget = PlatformSettings::DocumentCacheBytes;
    auto over = [&] { return int(entries_.size()) > kMaxDocuments || bytes() > budget; };
    auto it = entries_.begin();
    while (over() && it != entries_.end()) {
        if ((!keepPath || it->path != *keepPath) && it->doc.use_count() == 1)
            it = entries_.erase(it);
        else
            ++it;
    }
}

void XmlDocCache::Clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
}

int XmlDocCache::Count() const {
    const std::lock_guard lock(mutex_);
    return int(entries_.size());
}

qint64 XmlDocCache::Bytes() const {
    const std::lock_guard lock(mutex_);
    return bytes();
}

qint64 XmlDocCache::bytes() const {
    qint64 n = 0;
    for (const Entry& e : entries_)
        n += e.bytes;
    return n;
}

bool XmlDocCache::Contains(const QString& path) const {
    const std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path; });
}

int XmlDocCache::ParseCount() const {
    const std::lock_guard lock(mutex_);
    return parses_;
}

XmlDocumentPtr XmlOwnTree::Get(const QString& path) {
    qint64 size = -1;
    qint64 mtimeNs = 0;
    const bool exists = statFile(path, &size, &mtimeNs);
    if (doc_ && exists && path == path_ && size == size_ && mtimeNs == mtimeNs_)
        return doc_;
    doc_.reset();
    // A run parses its own trees: the cached ones nobody reads would only add to its peak.
    XmlDocCache::Global().DropUnused();
    doc_ = XmlDocument::Load(path); // raises the file-open error
    path_ = path;
    size_ = exists ? size : -1;
    mtimeNs_ = mtimeNs;
    return doc_;
}

} // namespace lorvane

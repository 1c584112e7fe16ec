/*
 * Feeds an XML file's bytes to an XmlParser and turns the parser's open and close hooks into
 * either a record-by-record stream or a single pass over every element. FileByteSource reads the
 * descriptor, counts the bytes, reports progress and compares the file's stamp at opening with its
 * stamp at the end. XmlRecordStream follows how far the record path is matched in Opened. In
 * Closed it either marks a finished record ready for Next or discards the closed subtree through
 * the parser's marks, so only kept and pending elements stay in the document. Start must come
 * before Next or Drain.
 */
#include "source/xml_record_stream.h"

#include "source/read_progress.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lorvane {

namespace xml {

FileByteSource::FileByteSource(const QString& path) : path_(path) {
    // O_CLOEXEC keeps the descriptor from being inherited by a program started through exec.
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        RaiseFileOpenError(path, errno);
    // This stamp is what every later check compares against; a directory can be opened read-only
    // but not read as a file, so it is closed and reported as EISDIR.
    stamp_ = FileStamp::Of(fd_);
    if (stamp_.isDirectory) {
        ::close(fd_);
        fd_ = -1;
        RaiseFileOpenError(path, EISDIR);
    }
}

FileByteSource::~FileByteSource() {
    if (fd_ >= 0)
        ::close(fd_);
}

size_t FileByteSource::Read(char* dst, size_t n) {
    for (;;) {
        // The loop only repeats a read interrupted by a signal; any other failure raises with
        // errno. A zero result is end of file and is still returned as 0.
        const ssize_t r = ::read(fd_, dst, n);
        if (r >= 0) {
            total_ += uint64_t(r);
            // eof_ stays set once reached; CheckUnchanged then also demands that the byte count
            // equals the size at opening.
            eof_ = eof_ || r == 0;
            CheckFileWhileReading(fd_, stamp_, total_, r == 0, path_);
            if (Notify)
                NotifyFileRead(path_, qint64(total_), stamp_.size);
            return size_t(r);
        }
        if (errno != EINTR)
            RaiseFileOpenError(path_, errno);
    }
}

// Example: a 100-byte file that hits end of file after 80 bytes gives total_ 80 ≠ 100 and raises;
// a file not read to its end is judged by its stamp alone.
void FileByteSource::CheckUnchanged() const {
    const FileStamp after = FileStamp::Of(fd_);
    if (after != stamp_ || (eof_ && total_ != uint64_t(stamp_.size)))
        RaiseFileChangedError(path_);
}

} // namespace xml

XmlRecordStream::XmlRecordStream(const QString& fileName)
    : source_(fileName), doc_(std::make_shared<XmlDocument>()) {
    // parser_ is declared after source_ and doc_, which it refers to, so it is destroyed before
    // them.
    parser_ = std::make_unique<XmlParser>(*doc_, source_);
    parser_->SetHooks(this);
}

XmlRecordStream::~XmlRecordStream() = default;

uint32_t XmlRecordStream::NameKey(const QString& name) { return doc_->addNameKey(name); }

// Keys come from NameKey, so the path can be compared before the parser meets those names;
// pathIds_ gets one slot per level. A failed Begin ends the stream, and Next then returns a null
// node.
void XmlRecordStream::Start(const QStringList& pathNames) {
    pathKeys_.clear();
    for (const QString& name : pathNames)
        pathKeys_.push_back(NameKey(name));
    pathIds_.assign(pathKeys_.size(), 0);
    if (!parser_->Begin())
        ended_ = true;
}

// On FileChanged the stream is marked ended before rethrowing, so a later call returns false
// instead of reading again. On a normal end the file is checked unchanged once.
bool XmlRecordStream::step() {
    if (ended_)
        return false;
    try {
        if (parser_->Step())
            return true;
    } catch (const FileChanged&) {
        ended_ = true; // told once; the file is not read again
        throw;
    }
    ended_ = true;
    doc_->finishNames();
    source_.CheckUnchanged();
    return false;
}

XmlNode XmlRecordStream::Next(bool keep) {
    // The record handed out by the previous call is discarded first, so at most one unkept record
    // stays between calls.
    if (handed_) {
        handed_ = false;
        parser_->Discard(handedId_, handedMarks_);
    }
    while (!ready_)
        if (!step())
            return {};
    ready_ = false;
    // Ids grow in document order, so Closed never discards a path element whose id is at or below
    // keptMax_, which would take a kept record with it.
    if (keep)
        keptMax_ = std::max(keptMax_, readyId_);
    if (!keep) {
        handed_ = true;
        handedId_ = readyId_;
        handedMarks_ = readyMarks_;
    }
    doc_->finishNames();
    return doc_->node(readyId_);
}

void XmlRecordStream::Drain() {
    // draining_ makes Closed discard records instead of making them ready, so the loop reads to
    // the end holding none.
    draining_ = true;
    if (handed_) {
        handed_ = false;
        parser_->Discard(handedId_, handedMarks_);
    }
    if (ready_) {
        ready_ = false;
        parser_->Discard(readyId_, readyMarks_);
    }
    while (step()) {
    }
}

// Answers only once the element can no longer appear. Example: path root|a|b|rec gives
// containerLevels 3; if only root and a matched (matched_ 2) and the file ended, the result is 2,
// the index of b.
int XmlRecordStream::MissingSegment() const {
    const size_t containerLevels = pathKeys_.size() - 1;
    if (!rootFound_ || matched_ >= containerLevels || !(pathClosed_ || ended_))
        return -1;
    return int(matched_);
}

XmlNode XmlRecordStream::Container() const {
    const size_t containerLevels = pathKeys_.size() - 1;
    if (matched_ < containerLevels)
        return {};
    // With one container level the container is the root itself.
    return doc_->node(containerLevels == 1 ? pathIds_[0] : firstContainer_);
}

void XmlRecordStream::Opened(uint32_t id, size_t depth) {
    if (doc_->nameTexts_.size() < doc_->names_.Count())
        doc_->finishNames();
    // Only an element opening exactly at the next unmatched level can extend the path.
    if (pathClosed_ || depth != openPath_)
        return;
    if (depth == 0) {
        if (rootFound_)
            return;
        rootFound_ = true;
        pathIds_[0] = id;
        openPath_ = matched_ = 1;
        return;
    }
    // Below the container, only records; above it, the first child of the path's name.
    if (depth < pathKeys_.size() - 1 && doc_->node(id).NameKey() == pathKeys_[depth]) {
        pathIds_[depth] = id;
        openPath_ = depth + 1;
        // matched_ keeps the deepest level ever reached, so a later, shallower group does not
        // lower it.
        matched_ = std::max(matched_, openPath_);
        if (openPath_ == pathKeys_.size() - 1 && !firstContainer_)
            firstContainer_ = id;
    }
}

void XmlRecordStream::Closed(uint32_t id, size_t depth, const XmlParser::Marks& marks) {
    const size_t recordDepth = pathKeys_.size() - 1;
    if (depth < openPath_ && pathIds_[depth] == id) {
        // A path element closed. The root: nothing follows. Another: a later match of the same
        // path may follow (a later group), unless the path is known to be missing here.
        openPath_ = depth;
        // With AllGroups off, a container closing before a full match ends the search, and one
        // closing after it makes what follows a later group whose records are only counted. With
        // it on, only the root ends the search.
        if (depth == 0 || (!AllGroups && matched_ < recordDepth))
            pathClosed_ = true;
        else if (!AllGroups)
            laterGroup_ = true;
        // A group read through is forgotten, unless it holds what stays: a kept record, the
        // record not handed out yet, or the first container (the reader names it in messages).
        if (depth > 0 && !ready_ && id > std::max(keptMax_, firstContainer_))
            parser_->Discard(id, marks);
        return;
    }
    if (depth == recordDepth && openPath_ == recordDepth) {
        const uint32_t key = doc_->node(id).NameKey();
        if (laterGroup_) {
            if (key == pathKeys_[recordDepth])
                ++laterGroupRecords_;
            parser_->Discard(id, marks);
            return;
        }
        ++containerChildren_;
        // While draining, a record falls through to the discard below.
        if (key == pathKeys_[recordDepth] && !draining_) {
            ready_ = true;
            readyId_ = id;
            readyMarks_ = marks;
            return;
        }
        if (key != pathKeys_[recordDepth] && otherNames_.size() < kNamesKept &&
            std::find(otherKeys_.begin(), otherKeys_.end(), key) == otherKeys_.end()) {
            otherKeys_.push_back(key);
            otherNames_ << doc_->node(id).Name();
        }
        parser_->Discard(id, marks);
        return;
    }
    // The top of a subtree outside the record path: nothing in it is ever read.
    if (depth <= openPath_)
        parser_->Discard(id, marks);
}

// ---- XmlElementScan

XmlElementScan::XmlElementScan(const QString& fileName)
    : source_(fileName), doc_(std::make_shared<XmlDocument>()) {
    parser_ = std::make_unique<XmlParser>(*doc_, source_);
    parser_->SetHooks(this);
}

XmlElementScan::~XmlElementScan() = default;

// visitor_ points at the caller's function only during the run. If Begin fails, no element is
// visited, but the unchanged check still runs.
void XmlElementScan::Run(const Visitor& opened) {
    visitor_ = &opened;
    if (parser_->Begin())
        while (parser_->Step()) {
        }
    visitor_ = nullptr;
    source_.CheckUnchanged();
}

void XmlElementScan::Opened(uint32_t id, size_t depth) {
    if (doc_->nameTexts_.size() < doc_->names_.Count())
        doc_->finishNames();
    (*visitor_)(doc_->node(id), depth);
}

void XmlElementScan::Closed(uint32_t id, size_t, const XmlParser::Marks& marks) { parser_->Discard(id, marks); }

} // namespace lorvane

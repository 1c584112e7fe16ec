#include "source/xml_reader.h"

#include "app/log.h"
#include "app/run_hooks.h"
#include "platform/error.h"
#include "platform/strings.h"
#include "source/text_file.h"
#include "source/xml_document_cache.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <climits>
#include <cstring>

namespace lorvane {

namespace {

const QString kLocateLog = QStringLiteral("XmlReader.LocateDataItemContainer: ");

bool sameExact(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && (a.isEmpty() || std::memcmp(a.data(), b.data(), size_t(a.size())) == 0);
}

// The element's value is its first text run trimmed of characters <= 32; empty values are not stored.
bool hasValue(const XmlNode& node) {
    const QByteArrayView v = node.ValueUtf8();
    if (node.NodeType() != XmlNodeType::Element)
        return !v.isEmpty();
    return std::any_of(v.begin(), v.end(), [](char c) { return uchar(c) > 32; });
}

// The first child element of that name (without regard to case); elements only, so an attribute
// or a text run never becomes a container.
XmlNode firstChildElement(const XmlNode& node, uint32_t key) {
    if (key == XmlDocument::kNoName)
        return {};
    const int n = node.ContainerCount();
    for (int i = 0; i < n; ++i) {
        const XmlNode c = node.Containers(i);
        if (c.NameKey() == key)
            return c;
    }
    return {};
}

// Attributes and child elements of each name, counted in one pass (text, CDATA, comments and
// instructions are no children, whatever they are called).
QHash<uint32_t, int> countRuns(const XmlNode& node) {
    QHash<uint32_t, int> runs;
    const int attributes = node.AttributeCount();
    for (int i = 0; i < attributes; ++i)
        ++runs[node.Attributes(i).NameKey()];
    const int children = node.ContainerCount();
    for (int i = 0; i < children; ++i)
        ++runs[node.Containers(i).NameKey()];
    return runs;
}

QString notFoundMessage(const QString& segment, const QString& path) {
    return QStringLiteral("Node \"") + segment + QStringLiteral("\" not found in \"") + path + u'"';
}

// The record element is absent although the container has children: the message names what is
// there (names: the distinct child names in order, an eleventh meaning more), so a typo in the
// path shows at once.
QString recordNotFoundMessage(const QString& segment, const QString& path, const QString& containerName,
                              const QStringList& names) {
    constexpr int kNamesShown = 10;
    QStringList shown;
    for (qsizetype i = 0; i < names.size() && i < kNamesShown; ++i)
        shown << u'"' + names[i] + u'"';
    if (names.size() > kNamesShown)
        shown << QStringLiteral("...");
    return notFoundMessage(segment, path) + QStringLiteral(". Child elements of \"") + containerName +
           QStringLiteral("\": ") + shown.join(QStringLiteral(", "));
}

QStringList distinctChildNames(const XmlNode& container, int most) {
    QStringList names;
    QSet<uint32_t> seen;
    const int n = container.ContainerCount();
    for (int i = 0; i < n && names.size() < most; ++i) {
        const XmlNode c = container.Containers(i);
        if (seen.contains(c.NameKey()))
            continue;
        seen.insert(c.NameKey());
        names << c.Name();
    }
    return names;
}

XmlReader::OpenObserver& openObserver() {
    static XmlReader::OpenObserver observer;
    return observer;
}

// "2,446": counts in messages.
QString grouped(qint64 n) {
    QString digits = QString::number(n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return digits;
}

void logWarning(const QString& text) {
    // The run's log: the debug log in window mode, the log file in command-line mode.
    Log::Global().Log(LevelWarn, text);
    Log::GetLogger(QStringLiteral("cmdline")).Log(LevelWarn, text);
}

} // namespace

// Column discovery: adds the names the walk meets.
class XmlReader::ColumnWalk {
public:
    using Key = QString;
    explicit ColumnWalk(XmlReader& r) : r_(r) {}

    static const char* Name() { return "XmlReader.FetchColumnNamesOnNode"; }
    static QString Q(const QString& p) { return p.isEmpty() ? p : p + u'/'; }
    QString Text(const QString& p) const { return p; }
    bool IsEmpty(const QString& p) const { return p.isEmpty(); }
    void Own(const QString& p, const XmlNode& n, bool noAttributes) {
        if (noAttributes)
            r_.addColumn(Q(p) + n.Name());
    }
    void Attribute(const QString& p, const XmlNode& a) { r_.addColumn(Q(p) + a.Name()); }
    void Leaf(const QString& p, const XmlNode& c) { r_.addColumn(Q(p) + c.Name()); }
    QString Child(const QString& p, const XmlNode& c) { return Q(p) + c.Name(); }
    void Repeated(const QString& p, const XmlNode& first) { r_.addRepeatedTag(Q(p) + first.Name()); }
    void Deep(const QString&, const XmlNode&) {}
    void Skipped(const QString&, const XmlNode&, bool) {}

private:
    XmlReader& r_;
};

// Cell values: stores nodes under the column their path names; a later node of the same path
// replaces the earlier one, and an empty value removes it.
class XmlReader::ValueWalk {
public:
    using Key = int;
    ValueWalk(XmlReader& r, std::vector<Cell>& cells, quint32 stamp) : r_(r), cells_(cells), stamp_(stamp) {}

    static const char* Name() { return "XmlReader.FetchDataListOnNode"; }
    QString Text(int p) const { return r_.pathTexts_.value(p); }
    bool IsEmpty(int p) const { return p == 0; }
    void Own(int p, const XmlNode& n, bool) { store(p, n); }
    void Attribute(int p, const XmlNode& a) { store(p, a); }
    void Leaf(int p, const XmlNode& c) {
        store(p, c);
        // A leaf's own attributes have no column (only Record On on the leaf reads them).
        if (r_.counting_)
            if (const int attributes = c.AttributeCount()) {
                const int leaf = r_.pathEntry(p, c).prefix;
                for (int i = 0; i < attributes; ++i)
                    r_.noteUnread(r_.pathEntry(leaf, c.Attributes(i)).prefix, false);
            }
    }
    int Child(int p, const XmlNode& c) { return r_.pathEntry(p, c).prefix; }
    void Repeated(int, const XmlNode&) {}
    // A child below the depth the walk flattens.
    void Deep(int p, const XmlNode& c) {
        if (r_.counting_)
            r_.noteUnread(r_.pathEntry(p, c).prefix, true);
    }
    // A child the walk passes over: a later one of a name whose first was kept (repeat), or
    // one of another name.
    void Skipped(int p, const XmlNode& c, bool repeat) {
        if (!r_.counting_)
            return;
        const int path = r_.pathEntry(p, c).prefix;
        if (repeat)
            r_.noteRepeat(path, true);
        else
            r_.noteUnread(path, false);
    }

private:
    void store(int p, const XmlNode& n) {
        const PathEntry e = r_.pathEntry(p, n);
        const int column = e.column;
        if (column < 0) {
            if (r_.counting_ && hasValue(n))
                r_.noteUnread(e.prefix, false);
            return; // no column reads this path
        }
        Cell& cell = cells_[size_t(column)];
        if (r_.counting_) {
            if (cell.seen == stamp_)
                r_.noteRepeat(e.prefix, false);
            r_.columnMet_[size_t(column)] = true;
        }
        cell.seen = stamp_;
        if (hasValue(n)) {
            cell.node = n;
            cell.stamp = stamp_;
        } else {
            cell.stamp = 0;
        }
    }

    XmlReader& r_;
    std::vector<Cell>& cells_;
    quint32 stamp_;
};

XmlReader::XmlReader() { HasColumnNames = true; }

void XmlReader::SetOpenObserver(OpenObserver observer) { openObserver() = std::move(observer); }
XmlReader::~XmlReader() = default;

// ---- the walk shared by column discovery and cell values

template <class Walk>
void XmlReader::walk(const XmlNode& node, const typename Walk::Key& prefix, int depth, Walk& w) {
    const int children = node.ContainerCount();
    const int attributes = node.AttributeCount();
    if (children == 0)
        w.Own(prefix, node, attributes == 0);
    try {
        for (int i = 0; i < attributes; ++i)
            w.Attribute(prefix, node.Attributes(i));
    } catch (const std::exception& e) {
        Log::Global().Debug(QString::fromLatin1(Walk::Name()) + u'"' + w.Text(prefix) + node.Name() +
                            QStringLiteral("\" Attribute : ") + ErrorText(e));
        throw;
    }
    if (children == 0)
        return;
    try {
        auto visit = [&](const XmlNode& c) {
            if (c.ContainerCount() == 0)
                w.Leaf(prefix, c);
            else if (depth > 1)
                walk(c, w.Child(prefix, c), depth - 1, w);
            else
                w.Deep(prefix, c);
        };
        const XmlNode first = node.Containers(0);
        if (children < kManyChildren) {
            const QByteArrayView lastName = node.Containers(children - 1).NameUtf8();
            if (children >= 2 && sameExact(first.NameUtf8(), lastName))
                w.Repeated(prefix, first);
            // A record's own walk ends after the first child named like its last child.
            const bool stopAtLast = w.IsEmpty(prefix);
            for (int i = 0; i < children; ++i) {
                const XmlNode c = node.Containers(i);
                visit(c);
                if (stopAtLast && sameExact(c.NameUtf8(), lastName)) {
                    if (i + 1 < children) {
                        QSet<uint32_t> walked;
                        for (int j = 0; j <= i; ++j)
                            walked.insert(node.Containers(j).NameKey());
                        for (int j = i + 1; j < children; ++j) {
                            const XmlNode skipped = node.Containers(j);
                            w.Skipped(prefix, skipped, walked.contains(skipped.NameKey()));
                        }
                    }
                    break;
                }
            }
        } else {
            if (sameExact(node.Containers(1).NameUtf8(), first.NameUtf8()))
                w.Repeated(prefix, first);
            // One child per run of equal names; a final child that starts its own run is not walked.
            const QHash<uint32_t, int> runs = countRuns(node);
            int i = 0;
            while (i < children - 1) {
                const XmlNode c = node.Containers(i);
                visit(c);
                const int next = i + std::max(1, runs.value(c.NameKey()));
                for (int j = i + 1; j < next && j < children; ++j) {
                    const XmlNode skipped = node.Containers(j);
                    w.Skipped(prefix, skipped, skipped.NameKey() == c.NameKey());
                }
                i = next;
            }
            if (i == children - 1)
                w.Skipped(prefix, node.Containers(i), false);
        }
    } catch (const std::exception& e) {
        Log::Global().Debug(QString::fromLatin1(Walk::Name()) + QStringLiteral(" \"") + w.Text(prefix) + node.Name() +
                            QStringLiteral("\" Child : ") + ErrorText(e));
        throw;
    }
}

// ---- record path

QString XmlReader::SegmentName(const QString& segment) {
    const qsizetype open = segment.indexOf(u'<');
    if (open < 0)
        return segment;
    const qsizetype close = segment.indexOf(u'>', open + 1);
    if (close < 0)
        return segment;
    return segment.mid(open + 1, close - open - 1);
}

void XmlReader::locateDataItemContainer(bool throughLast) {
    Log::Global().Debug(kLocateLog + DataItem);
    container_ = doc_->Root();
    recordName_.clear();
    records_.clear();
    groupNames_.clear();
    const QString path = Trim(DataItem);
    if (path.isEmpty()) {
        RecordTagText = QStringLiteral("<>");
        return;
    }
    if (!path.contains(u'|')) {
        RecordTagText = path;
        return;
    }
    const QStringList segments = path.split(u'|');
    const qsizetype lastDescended = throughLast ? segments.size() - 1 : segments.size() - 2;
    const bool allGroups = AllGroups && !throughLast;
    int children = 0;
    if (allGroups) {
        for (qsizetype i = 1; i <= lastDescended; ++i)
            groupNames_ << SegmentName(segments[i]);
        recordName_ = SegmentName(segments.last());
        locateAllGroups(segments, lastDescended, &children);
    } else {
        for (qsizetype i = 1; i <= lastDescended; ++i) {
            const XmlNode next = firstChildElement(container_, doc_->FindNameKey(SegmentName(segments[i])));
            if (!next) {
                const QString message = notFoundMessage(segments[i], path);
                Log::Global().Debug(kLocateLog + message);
                throw Error(message);
            }
            container_ = next;
        }
    }
    recordName_ = SegmentName(segments.last());
    RecordTagText = segments.last();
    if (throughLast || recordName_.isEmpty())
        return;
    if (!allGroups) {
        children = container_.ContainerCount();
        const uint32_t key = doc_->FindNameKey(recordName_);
        if (key != XmlDocument::kNoName) {
            for (int i = 0; i < children; ++i) {
                const XmlNode c = container_.Containers(i);
                if (c.NameKey() == key)
                    records_.push_back(c);
            }
        }
        // The records of the path's later groups, which only AllGroups reads.
        if (!records_.empty() && lastDescended >= 1) {
            XmlReader counter;
            counter.doc_ = doc_;
            counter.recordName_ = recordName_;
            counter.locateAllGroups(segments, lastDescended, nullptr);
            laterGroupRecords_ = qint64(counter.records_.size()) - qint64(records_.size());
        }
    }
    if (!records_.empty())
        return;
    // No record of that name. A container without any child element is an export without
    // records: no rows. Otherwise the path names something the file does not have, and reading
    // the container as one record would load a blank row in place of the data.
    if (children == 0) {
        noRecords_ = true;
        return;
    }
    const QString message = recordNotFoundMessage(segments.last(), path, container_.Name(),
                                                  distinctChildNames(container_, XmlRecordStream::kNamesKept));
    Log::Global().Debug(kLocateLog + message);
    recordMissing_ = true;
    throw Error(message);
}

// Every match at every level of the path, in document order: container_ becomes the first
// container, records_ the records of all of them; children counts the containers' child elements.
void XmlReader::locateAllGroups(const QStringList& segments, qsizetype lastDescended, int* children) {
    std::vector<XmlNode> level{doc_->Root()};
    for (qsizetype i = 1; i <= lastDescended; ++i) {
        const uint32_t key = doc_->FindNameKey(SegmentName(segments[i]));
        std::vector<XmlNode> next;
        if (key != XmlDocument::kNoName)
            for (const XmlNode& node : level) {
                const int n = node.ContainerCount();
                for (int j = 0; j < n; ++j) {
                    const XmlNode c = node.Containers(j);
                    if (c.NameKey() == key)
                        next.push_back(c);
                }
            }
        if (next.empty()) {
            if (!children)
                return;
            const QString message = notFoundMessage(segments[i], Trim(DataItem));
            Log::Global().Debug(kLocateLog + message);
            throw Error(message);
        }
        level.swap(next);
    }
    container_ = level.front();
    const uint32_t key = doc_->FindNameKey(recordName_);
    for (const XmlNode& node : level) {
        const int n = node.ContainerCount();
        if (children)
            *children += n;
        if (key == XmlDocument::kNoName)
            continue;
        for (int j = 0; j < n; ++j) {
            const XmlNode c = node.Containers(j);
            if (c.NameKey() == key)
                records_.push_back(c);
        }
    }
}

XmlNode XmlReader::recordAt(int index) const { return records_.empty() ? container_ : records_[size_t(index)]; }

bool XmlReader::locateRecordOnNodes(const XmlNode& record, std::vector<XmlNode>* nodes, int* count) const {
    if (nodes)
        nodes->clear();
    if (count)
        *count = 0;
    return collectRecordOn(record, 0, AllGroups, nodes, count);
}

// The matches of RecordOn's segments from level on below node: through the first match of each
// intermediate segment, or every match (all). False when no intermediate match leads to the last
// segment's level.
bool XmlReader::collectRecordOn(const XmlNode& node, size_t level, bool all, std::vector<XmlNode>* nodes,
                                int* count) const {
    const size_t last = recordOnKeys_.size() - 1;
    const uint32_t key = recordOnKeys_[level];
    if (key == XmlDocument::kNoName)
        return level == last;
    bool found = level == last;
    const int n = node.ContainerCount();
    for (int i = 0; i < n; ++i) {
        const XmlNode c = node.Containers(i);
        if (c.NameKey() != key)
            continue;
        if (level == last) {
            if (nodes)
                nodes->push_back(c);
            if (count)
                ++*count;
            continue;
        }
        found = collectRecordOn(c, level + 1, all, nodes, count) || found;
        if (!all)
            break;
    }
    return found;
}

void XmlReader::computeRows() {
    recordCount_ = noRecords_ ? 0 : records_.empty() ? 1 : int(std::min<size_t>(records_.size(), INT_MAX));
    if (recordOnKeys_.empty()) {
        totalRows_ = recordCount_;
        return;
    }
    // Every sub-record of every record is a row; a record without any still gives one.
    rowStart_.assign(size_t(recordCount_) + 1, 0);
    qint64 total = 0;
    for (int i = 0; i < recordCount_; ++i) {
        rowStart_[size_t(i)] = int(std::min<qint64>(total, INT_MAX));
        int count = 0;
        locateRecordOnNodes(recordAt(i), nullptr, &count);
        total += std::max(1, count);
    }
    totalRows_ = int(std::min<qint64>(total, INT_MAX - 1));
    rowStart_[size_t(recordCount_)] = totalRows_;
}

// ---- columns

void XmlReader::addColumn(const QString& name) {
    const QString folded = name.toCaseFolded();
    if (columnIndex_.contains(folded))
        return;
    columnIndex_.insert(folded, int(ColumnNames.size()));
    ColumnNames << name;
}

void XmlReader::addRepeatedTag(const QString& path) {
    if (!RepeatedTags.contains(path))
        RepeatedTags << path;
}

void XmlReader::discoverColumns() {
    ColumnNames.clear();
    columnIndex_.clear();
    RepeatedTags.clear();
    RepeatedTags << QString();
    ColumnWalk w(*this);
    if (ScanAll && stream_) {
        scanStreamed(w);
    } else if (ScanAll) {
        for (int i = 0; i < recordCount_; ++i) {
            discoverRecord(recordAt(i), w);
            if (!recordOnKeys_.empty())
                discoverSubRecords(recordAt(i), w, SIZE_MAX);
        }
    } else {
        const int records = std::min(recordCount_, kDiscoveryRecords);
        for (int i = 0; i < records; ++i)
            discoverRecord(recordAt(i), w);
        // The sub-records' columns come from the first record that has any.
        if (!recordOnKeys_.empty() && firstSubRecord_ >= 0)
            discoverSubRecords(recordAt(firstSubRecord_), w, kDiscoveryRecords);
    }
    for (const QString& name : WantedColumns)
        if (!name.isEmpty() && !hasColumn(name))
            addColumn(name);
}

void XmlReader::discoverRecord(const XmlNode& record, ColumnWalk& w) {
    if (!groupNames_.isEmpty()) {
        std::vector<QString> prefixes(groupNames_.begin(), groupNames_.end());
        walkGroups(record, w, prefixes);
    }
    walk(record, QString(), walkDepth(), w);
}

void XmlReader::discoverSubRecords(const XmlNode& record, ColumnWalk& w, size_t most) {
    std::vector<XmlNode> nodes;
    locateRecordOnNodes(record, &nodes, nullptr);
    const size_t n = std::min(nodes.size(), most);
    for (size_t i = 0; i < n; ++i)
        walk(nodes[i], RecordOn, walkDepth() - 1, w);
}

// The attributes of the record path's elements above the record (outer first), each under the
// element's name.
template <class Walk>
void XmlReader::walkGroups(const XmlNode& record, Walk& w, const std::vector<typename Walk::Key>& prefixes) {
    std::vector<XmlNode> chain(prefixes.size());
    XmlNode up = record;
    for (size_t i = chain.size(); i-- > 0;)
        chain[i] = up = up.Parent();
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i])
            for (const XmlNode& a : chain[i].Document()->ElementAttributes(chain[i]))
            w.Attribute(prefixes[i], a);
}

// Every record of the file, read one at a time by a stream of its own.
void XmlReader::scanStreamed(ColumnWalk& w) {
    QStringList names;
    for (const QString& segment : Trim(DataItem).split(u'|'))
        names << SegmentName(segment);
    XmlRecordStream scan(FileName);
    scan.AllGroups = AllGroups;
    scan.SetNotify(false);
    scan.Start(names);
    while (const XmlNode record = scan.Next(false)) {
        discoverRecord(record, w);
        if (!recordOnKeys_.empty()) {
            // The sub-record names by the scan's own keys.
            std::vector<uint32_t> keys;
            for (const QString& segment : recordOnSegments_)
                keys.push_back(scan.NameKey(segment));
            std::swap(keys, recordOnKeys_);
            try {
                discoverSubRecords(record, w, SIZE_MAX);
            } catch (...) {
                std::swap(keys, recordOnKeys_);
                throw;
            }
            std::swap(keys, recordOnKeys_);
        }
    }
}

bool XmlReader::hasColumn(const QString& name) const {
    if (columnIndex_.contains(name.toCaseFolded()))
        return true;
    const qsizetype caret = name.indexOf(u'^');
    return caret < 0 ? columnIndex_.contains((name + QStringLiteral("^1")).toCaseFolded())
                     : columnIndex_.contains(name.left(caret).toCaseFolded());
}

int XmlReader::pathId(const QString& text) {
    const QString folded = text.toCaseFolded();
    auto it = pathIds_.constFind(folded);
    if (it != pathIds_.constEnd())
        return it.value();
    const int id = int(pathTexts_.size());
    pathTexts_ << text;
    pathIds_.insert(folded, id);
    return id;
}

XmlReader::PathEntry XmlReader::pathEntry(int prefix, const XmlNode& node) {
    const quint64 key = (quint64(quint32(prefix)) << 32) | node.NameKey();
    // A record repeats the same few paths: most are found in the small cache without the hash.
    PathCacheSlot& slot = pathCache_[(quint32(prefix) * 0x9E3779B1u ^ node.NameKey() * 0x85EBCA77u) >> (32 - kPathCacheBits)];
    if (slot.key == key)
        return slot.entry;
    auto it = pathEntries_.constFind(key);
    if (it != pathEntries_.constEnd()) {
        slot = {key, it.value()};
        return it.value();
    }
    const QString text = prefix == 0 ? node.Name() : pathTexts_[prefix] + u'/' + node.Name();
    PathEntry entry;
    entry.prefix = pathId(text);
    entry.column = columnIndex_.value(text.toCaseFolded(), -1);
    pathEntries_.insert(key, entry);
    slot = {key, entry};
    return entry;
}

// ---- cursor

void XmlReader::resetState() {
    doc_.reset();
    container_ = {};
    records_ = {};
    rowStart_ = {};
    recordCount_ = 0;
    noRecords_ = false;
    recordMissing_ = false;
    totalRows_ = 0;
    onRow_ = false;
    rowNo_ = 0;
    RowIndex = 0;
    recordIndex_ = -1;
    subIndex_ = 0;
    record_ = {};
    recordOnNodes_.clear();
    recordCells_.clear();
    subRecordCells_.clear();
    subRecordOnly_.clear();
    pathEntries_.clear();
    pathCache_.fill({});
    pathIds_.clear();
    pathTexts_.clear();
    stream_.reset();
    countUnknown_ = false;
    streamNext_ = 0;
    recordRowStart_ = 1;
    streamLogged_ = false;
    groupNames_.clear();
    groupPrefix_.clear();
    firstSubRecord_ = -1;
    laterGroupRecords_ = 0;
    laterSubRecords_ = 0;
    counting_ = false;
    countedRows_ = 0;
    walkId_ = 0;
    unread_.clear();
    unreadDeep_.clear();
    repeats_.clear();
    skippedRepeats_.clear();
    columnMet_.clear();
}

void XmlReader::Open() {
    if (FileName.isEmpty())
        throw Error(QStringLiteral("Can not find file: ") + FileName);
    checkPathForms();
    // A sample reads the first records only: counting the lines and previewing the end would read
    // the file once more. The file's facts are logged by the open that reads it (a run's, without
    // the lines, or the window's, with them).
    if (!sampling_ || oneForwardPass_)
        LogFileInfo();
    RepeatedTags.clear();
    RecordTagCandidates.clear();
    resetState();
    try {
        const bool streamed = wantStream() && openStream();
        if (streamed || !oneForwardPass_)
            runTree_.Clear();
        if (!streamed) {
            // A run's tree stays with the reader, not in the cache, where a folder's trees would add up.
            doc_ = oneForwardPass_ ? XmlDocCache::Global().FindCurrent(FileName) : nullptr;
            if (!doc_)
                doc_ = oneForwardPass_ ? runTree_.Get(FileName) : XmlDocCache::Global().GetDocument(FileName);
            if (!doc_->Root())
                throw Error(QStringLiteral("File \"") + FileName + QStringLiteral("\" maybe not a valid XML file."));
            locateDataItemContainer(false);
        }

        recordOnSegments_.clear();
        recordOnKeys_.clear();
        if (!RecordOn.isEmpty()) {
            const QChar sep = RecordOn.contains(u'.') && !RecordOn.contains(u'/') ? u'.' : u'/';
            recordOnSegments_ = RecordOn.split(sep);
            for (const QString& segment : recordOnSegments_)
                recordOnKeys_.push_back(stream_ ? stream_->NameKey(segment) : doc_->FindNameKey(segment));
        }
        recordCount_ = noRecords_ ? 0 : records_.empty() ? 1 : int(records_.size());
        if (!recordOnKeys_.empty() && recordCount_ > 0) {
            // Discovery takes the sub-records of the first record that has any; the path must
            // lead somewhere in one of the records at hand.
            const int searched = stream_ ? int(records_.size()) : recordCount_;
            bool pathFound = false;
            for (int i = 0; i < searched && firstSubRecord_ < 0; ++i) {
                int count = 0;
                if (!locateRecordOnNodes(recordAt(i), nullptr, &count))
                    continue;
                pathFound = true;
                if (count > 0)
                    firstSubRecord_ = i;
            }
            if (!pathFound) {
                int missing = 0;
                XmlNode current = recordAt(0);
                while ((current = firstChildElement(current, recordOnKeys_[size_t(missing)])))
                    ++missing;
                const QString message = notFoundMessage(recordOnSegments_[missing], RecordOn);
                Log::Global().Debug(QStringLiteral("XmlReader.LocateRecordOnNodes: ") + message);
                throw Error(message);
            }
        }
        if (countUnknown_)
            totalRows_ = -1;
        else
            computeRows();
        if (stream_)
            groupNames_.clear();
        if (stream_ && AllGroups) {
            const QStringList segments = Trim(DataItem).split(u'|');
            for (qsizetype i = 1; i + 1 < segments.size(); ++i)
                groupNames_ << SegmentName(segments[i]);
        }
        discoverColumns();

        pathTexts_ << QString();
        pathIds_.insert(QString(), 0);
        recordOnPath_ = recordOnKeys_.empty() ? 0 : pathId(RecordOn);
        for (const QString& group : groupNames_)
            groupPrefix_.push_back(pathId(group));
        columnMet_.assign(size_t(ColumnNames.size()), false);
        recordCells_.assign(size_t(ColumnNames.size()), Cell{});
        subRecordCells_.assign(size_t(ColumnNames.size()), Cell{});
        // A column below the sub-record path describes the sub-record of the row: when that one
        // lacks it, the cell is empty rather than another sub-record's value from the record walk.
        subRecordOnly_.assign(size_t(ColumnNames.size()), false);
        if (!recordOnKeys_.empty()) {
            const QString below = RecordOn + u'/';
            for (qsizetype i = 0; i < ColumnNames.size(); ++i)
                subRecordOnly_[size_t(i)] = StartsText(below, ColumnNames[i]);
        }
        GotoIndex(1);
        if (stream_)
            stream_->SetNotify(false); // the run's progress follows the rows from here on
        if (!stream_ || stream_->Ended())
            logWarnings();
    } catch (...) {
        const bool missing = recordMissing_;
        const bool streamed = bool(stream_);
        resetState();
        recordMissing_ = missing;
        if (openObserver() && !streamed) {
            try {
                throw;
            } catch (const std::exception& e) {
                openObserver()(*this, ErrorText(e));
            }
        }
        throw;
    }
    if (openObserver() && !stream_)
        openObserver()(*this, QString());
}

void XmlReader::OpenFirst(int rowCount) {
    (void)rowCount;
    sampling_ = true;
    try {
        Open();
    } catch (...) {
        sampling_ = false;
        throw;
    }
    sampling_ = false;
}

bool XmlReader::wantStream() const {
    // A run of the first rows: the tree would cost the whole file.
    const bool few = oneForwardPass_ && rowLimit_ > 0;
    const qint64 streamFrom = RunHooks::Current().StreamFromBytes;
    return ForceStream || ((oneForwardPass_ || sampling_) && (few || QFileInfo(FileName).size() >= streamFrom) &&
                           !XmlDocCache::Global().FindCurrent(FileName));
}

// Reads the first records (column discovery's) from the file and keeps them; the others come one
// at a time. False when the record path needs the whole tree (the container is the record).
bool XmlReader::openStream() {
    const QString path = Trim(DataItem);
    if (!path.contains(u'|'))
        return false;
    const QStringList segments = path.split(u'|');
    QStringList names;
    for (const QString& segment : segments)
        names << SegmentName(segment);
    if (names.last().isEmpty())
        return false;
    Log::Global().Debug(kLocateLog + DataItem);
    stream_ = std::make_unique<XmlRecordStream>(FileName);
    stream_->AllGroups = AllGroups;
    stream_->Start(names);
    doc_ = stream_->Document();
    while (records_.size() < size_t(kDiscoveryRecords)) {
        const XmlNode record = stream_->Next(true);
        if (!record)
            break;
        records_.push_back(record);
    }
    if (!stream_->RootFound())
        throw Error(QStringLiteral("File \"") + FileName + QStringLiteral("\" maybe not a valid XML file."));
    if (const int missing = stream_->MissingSegment(); missing > 0) {
        const QString message = notFoundMessage(segments[missing], path);
        Log::Global().Debug(kLocateLog + message);
        throw Error(message);
    }
    container_ = stream_->Container();
    recordName_ = names.last();
    RecordTagText = segments.last();
    if (records_.empty()) {
        // As with the whole tree: a container without child elements has no rows; one with
        // others than the records names them.
        if (stream_->ContainerChildren() == 0) {
            noRecords_ = true;
        } else {
            const QString message =
                recordNotFoundMessage(segments.last(), path, container_.Name(), stream_->OtherChildNames());
            Log::Global().Debug(kLocateLog + message);
            recordMissing_ = true;
            throw Error(message);
        }
    }
    countUnknown_ = !stream_->Ended();
    streamNext_ = int(records_.size());
    return true;
}

void XmlReader::Close() { resetState(); }

void XmlReader::bumpStamp(std::vector<Cell>& cells, quint32& stamp) {
    // Stamp 0 is never current, so a wrap-around must forget the cells first.
    if (++stamp == 0) {
        for (Cell& c : cells)
            c.stamp = c.seen = 0;
        stamp = 1;
    }
}

void XmlReader::clearCells() {
    bumpStamp(recordCells_, recordStamp_);
    bumpStamp(subRecordCells_, subRecordStamp_);
}

void XmlReader::moveToEnd() {
    onRow_ = false;
    clearCells();
    record_ = {};
    recordOnNodes_.clear();
}

void XmlReader::enterRecord(int index, int subIndex) { enterRecordNode(index, recordAt(index), subIndex); }

void XmlReader::enterRecordNode(int index, const XmlNode& record, int subIndex) {
    recordIndex_ = index;
    record_ = record;
    bumpStamp(recordCells_, recordStamp_);
    // What the rows leave out is counted once, on the way forward.
    counting_ = rowNo_ > countedRows_;
    ++walkId_;
    ValueWalk w(*this, recordCells_, recordStamp_);
    walk(record_, 0, walkDepth(), w);
    if (!groupPrefix_.empty())
        walkGroups(record_, w, groupPrefix_);
    if (recordOnKeys_.empty()) {
        countedRows_ = std::max(countedRows_, rowNo_);
        counting_ = false;
        return;
    }
    // A later record that lacks part of the path has no sub-records: one row, empty sub-record cells.
    locateRecordOnNodes(record_, &recordOnNodes_, nullptr);
    if (counting_ && !AllGroups && recordOnKeys_.size() > 1) {
        int all = 0;
        collectRecordOn(record_, 0, true, nullptr, &all);
        laterSubRecords_ += all - qint64(recordOnNodes_.size());
    }
    subIndex_ = subIndex;
    fillSubRecord();
}

void XmlReader::fillSubRecord() {
    bumpStamp(subRecordCells_, subRecordStamp_);
    counting_ = rowNo_ > countedRows_;
    countedRows_ = std::max(countedRows_, rowNo_);
    if (subIndex_ >= int(recordOnNodes_.size())) {
        counting_ = false;
        return;
    }
    ++walkId_;
    ValueWalk w(*this, subRecordCells_, subRecordStamp_);
    walk(recordOnNodes_[size_t(subIndex_)], recordOnPath_, walkDepth(), w);
    counting_ = false;
}

void XmlReader::GotoIndex(int rowNo) {
    if (!doc_)
        return;
    clearCells();
    const int target = std::max(1, rowNo);
    if (countUnknown_) {
        gotoStreamRow(target);
        return;
    }
    if (target > totalRows_) {
        moveToEnd();
        rowNo_ = totalRows_ + 1;
        RowIndex = rowNo_;
        return;
    }
    int record = target - 1;
    int sub = 0;
    if (!recordOnKeys_.empty()) {
        const auto end = rowStart_.begin() + recordCount_;
        record = int(std::upper_bound(rowStart_.begin(), end, target - 1) - rowStart_.begin()) - 1;
        sub = target - 1 - rowStart_[size_t(record)];
    }
    onRow_ = true;
    rowNo_ = target;
    RowIndex = rowNo_;
    enterRecord(record, sub);
}

void XmlReader::Next() {
    if (!onRow_)
        return;
    ++rowNo_;
    RowIndex = rowNo_;
    if (!recordOnKeys_.empty() && subIndex_ + 1 < int(recordOnNodes_.size())) {
        ++subIndex_;
        fillSubRecord();
        return;
    }
    if (countUnknown_) {
        const XmlNode next = fetchRecord(recordIndex_ + 1);
        if (!next) {
            totalRows_ = rowNo_ - 1;
            moveToEnd();
            return;
        }
        recordRowStart_ = rowNo_;
        enterRecordNode(recordIndex_ + 1, next, 0);
        return;
    }
    if (recordIndex_ + 1 >= recordCount_) {
        moveToEnd();
        return;
    }
    enterRecord(recordIndex_ + 1, 0);
}

QString XmlReader::RawValue(int index) const {
    if (!onRow_ || index < 0 || size_t(index) >= recordCells_.size())
        return {};
    if (!recordOnKeys_.empty()) {
        const Cell& sub = subRecordCells_[size_t(index)];
        if (sub.stamp == subRecordStamp_)
            return sub.node.Value();
        if (subRecordOnly_[size_t(index)])
            return {};
    }
    const Cell& cell = recordCells_[size_t(index)];
    return cell.stamp == recordStamp_ ? cell.node.Value() : QString();
}

bool XmlReader::RawValueUtf8(int index, Utf8Text* out) const {
    *out = {};
    if (!onRow_ || index < 0 || size_t(index) >= recordCells_.size())
        return true;
    if (!recordOnKeys_.empty()) {
        const Cell& sub = subRecordCells_[size_t(index)];
        if (sub.stamp == subRecordStamp_) {
            *out = sub.node.ValueSlice();
            return true;
        }
        if (subRecordOnly_[size_t(index)])
            return true;
    }
    const Cell& cell = recordCells_[size_t(index)];
    if (cell.stamp == recordStamp_)
        *out = cell.node.ValueSlice();
    return true;
}

// ---- records one at a time

// The record after the current one (or the first): a kept one, or the stream's next.
XmlNode XmlReader::fetchRecord(int index) {
    if (index < int(records_.size()))
        return records_[size_t(index)];
    if (!stream_ || index != streamNext_)
        return {};
    XmlNode record;
    try {
        record = stream_->Next(false);
    } catch (...) {
        // The file failed or changed under the reader: the record the cursor stood on is gone.
        moveToEnd();
        throw;
    }
    if (!record) {
        streamEnded();
        return {};
    }
    ++streamNext_;
    return record;
}

void XmlReader::streamEnded() const {
    if (streamLogged_)
        return;
    streamLogged_ = true;
    logWarnings();
}

int XmlReader::rowsOf(const XmlNode& record) const {
    if (recordOnKeys_.empty())
        return 1;
    int count = 0;
    locateRecordOnNodes(record, nullptr, &count);
    return std::max(1, count);
}

void XmlReader::gotoStreamRow(int target) {
    if (target < rowNo_) {
        // Back: the file is read again from its start.
        Open();
        if (target == 1 || !countUnknown_) {
            GotoIndex(target);
            return;
        }
    }
    int index = recordIndex_;
    int start = recordRowStart_;
    XmlNode record = record_;
    if (index < 0) {
        index = 0;
        start = 1;
        record = fetchRecord(0);
    } else if (!onRow_) {
        return; // already past the last record
    }
    // Forward without walking the records passed over.
    for (;;) {
        if (!record) {
            totalRows_ = start - 1;
            moveToEnd();
            rowNo_ = totalRows_ + 1;
            RowIndex = rowNo_;
            return;
        }
        const int rows = rowsOf(record);
        if (target < start + rows) {
            onRow_ = true;
            rowNo_ = target;
            RowIndex = rowNo_;
            recordRowStart_ = start;
            enterRecordNode(index, record, target - start);
            return;
        }
        start += rows;
        ++index;
        record = fetchRecord(index);
    }
}

double XmlReader::ReadFraction() const {
    if (!stream_ || stream_->FileSize() <= 0)
        return -1;
    return std::min(1.0, double(stream_->BytesRead()) / double(stream_->FileSize()));
}

bool XmlReader::Truncated() const {
    if (!doc_)
        return false;
    if (stream_ && !stream_->Ended()) {
        if (rowLimit_ > 0 && rowNo_ >= rowLimit_)
            return false; // the rows wanted were whole; the rest of the file is not theirs
        try {
            stream_->Drain();
        } catch (const std::exception& e) {
            Log::Global().Error(ErrorText(e));
            return false;
        }
        streamEnded();
    }
    return doc_->Truncated();
}

QStringList XmlReader::Warnings() const {
    QStringList out;
    if (!doc_)
        return out;
    if (doc_->Truncated())
        out << QStringLiteral("XML file \"") + FileName + QStringLiteral("\" is cut short: ") + doc_->TruncationWarning();
    if (const uint64_t replaced = doc_->ReplacedCharacters())
        out << QStringLiteral("XML file \"%1\": %2 could not be decoded and %3 replaced by U+FFFD")
                   .arg(FileName,
                        replaced == 1 ? QStringLiteral("1 character") : QStringLiteral("%1 characters").arg(replaced),
                        replaced == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    return out;
}

bool XmlReader::RowIncomplete() const { return onRow_ && doc_ && doc_->Truncated() && record_.Unclosed(); }

qint64 XmlReader::LaterGroupRecords() const { return stream_ ? stream_->LaterGroupRecords() : laterGroupRecords_; }

void XmlReader::noteUnread(int pathId, bool deep) {
    Tally& t = unread_[pathId];
    if (t.walk != walkId_) {
        t.walk = walkId_;
        ++t.count;
    }
    if (deep)
        unreadDeep_.insert(pathId);
}

void XmlReader::noteRepeat(int pathId, bool skipped) {
    Tally& t = (skipped ? skippedRepeats_ : repeats_)[pathId];
    if (t.walk != walkId_) {
        t.walk = walkId_;
        ++t.count;
    }
}

QStringList XmlReader::LeftOut() const {
    QStringList out;
    // Below the sub-record path the rows are the sub-records: repeats there are what RecordOn reads.
    const QString below = RecordOn + u'/';
    // The sub-record path and the elements on it are what RecordOn reads.
    auto underRecordOn = [&](const QString& path) {
        return !RecordOn.isEmpty() && (path.compare(RecordOn, Qt::CaseInsensitive) == 0 || StartsText(below, path) ||
                                       StartsText(path + u'/', RecordOn));
    };
    auto levels = [](const QString& path) { return int(path.count(u'/')) + 1; };
    QList<int> ids = unread_.keys();
    std::sort(ids.begin(), ids.end());
    for (int id : ids) {
        const QString path = pathTexts_.value(id);
        if (underRecordOn(path) && !StartsText(below, path))
            continue;
        QString line = grouped(unread_.value(id).count) + QStringLiteral(" records carry <") + path +
                       QStringLiteral(">, which no column reads");
        if (unreadDeep_.contains(id)) {
            const int depth = underRecordOn(path) ? levels(path) - levels(RecordOn) + 1 : levels(path) + 1;
            line += QStringLiteral(" (Sublevel=") + QString::number(depth) + QStringLiteral(" reads it)");
        }
        out << line;
    }
    for (const bool skipped : {false, true}) {
        const QHash<int, Tally>& tallies = skipped ? skippedRepeats_ : repeats_;
        ids = tallies.keys();
        std::sort(ids.begin(), ids.end());
        for (int id : ids) {
            const QString path = pathTexts_.value(id);
            if (underRecordOn(path))
                continue;
            out << grouped(tallies.value(id).count) + QStringLiteral(" records repeat <") + path +
                       (skipped ? QStringLiteral("> where their reading stops; one is kept")
                                : QStringLiteral(">; the last is kept")) +
                       QStringLiteral("; Record On=") + path + QStringLiteral(" gives a row for each");
        }
    }
    const QStringList segments = Trim(DataItem).split(u'|');
    if (const qint64 later = LaterGroupRecords(); later > 0 && segments.size() >= 3)
        out << grouped(later) + QStringLiteral(" <") + SegmentName(segments.last()) + QStringLiteral("> under later <") +
                   SegmentName(segments[segments.size() - 2]) +
                   QStringLiteral("> groups were not read; AllGroups=1 reads them");
    if (laterSubRecords_ > 0 && recordOnSegments_.size() >= 2)
        out << grouped(laterSubRecords_) + QStringLiteral(" <") + recordOnSegments_.last() +
                   QStringLiteral("> under later <") + recordOnSegments_[recordOnSegments_.size() - 2] +
                   QStringLiteral("> groups were not read; AllGroups=1 reads them");
    return out;
}

QStringList XmlReader::MissingColumns() const {
    QStringList out;
    for (const QString& name : WantedColumns) {
        const auto it = columnIndex_.constFind(name.toCaseFolded());
        if (it != columnIndex_.constEnd() && size_t(it.value()) < columnMet_.size() && !columnMet_[size_t(it.value())])
            out << name;
    }
    return out;
}

// A bare element name as record path, or Record On written like a record path, would read
// something else than meant (the root as one record; nothing): refused with the form expected.
void XmlReader::checkPathForms() const {
    const QString path = Trim(DataItem);
    if (!path.isEmpty() && !path.contains(u'|') && !path.contains(u'<')) {
        const QString root = RootNameOfFile(FileName);
        throw Error(QStringLiteral("Record path \"") + path +
                    QStringLiteral("\" is no path of elements: write the elements in angle brackets from the root "
                                   "down, joined with \"|\", such as \"<") +
                    (root.isEmpty() ? QStringLiteral("root") : root) + QStringLiteral(">|<") + path +
                    QStringLiteral(">\"."));
    }
    if (RecordOn.contains(u'<') || RecordOn.contains(u'>') || RecordOn.contains(u'|')) {
        QString names = RecordOn;
        names.remove(u'<').remove(u'>').replace(u'|', u'/');
        throw Error(QStringLiteral("Record On \"") + RecordOn +
                    QStringLiteral("\" is no path below the record: write element names without angle brackets, "
                                   "joined with \"/\", such as \"") +
                    names + QStringLiteral("\"."));
    }
}

void XmlReader::logWarnings() const {
    // Once per parsed file: the page and the run open the same document many times.
    if (!doc_ || !LogWarnings || !doc_->MarkWarningsLogged())
        return;
    for (const QString& w : Warnings())
        logWarning(w);
}

// ---- page helpers

void XmlReader::fillCandidates(const XmlNode& element) {
    const int n = element.ContainerCount();
    if (n == 0)
        return;
    if (n < kManyChildren) {
        const QByteArrayView lastName = element.Containers(n - 1).NameUtf8();
        for (int i = 0; i < n; ++i) {
            const XmlNode c = element.Containers(i);
            const QString name = c.Name();
            if (!RecordTagCandidates.contains(name))
                RecordTagCandidates << name;
            if (sameExact(c.NameUtf8(), lastName))
                break;
        }
        return;
    }
    const QHash<uint32_t, int> runs = countRuns(element);
    for (int i = 0; i < n - 1;) {
        const XmlNode c = element.Containers(i);
        RecordTagCandidates << c.Name();
        i += std::max(1, runs.value(c.NameKey()));
    }
}

QStringList XmlReader::FindRecordTags() {
    if (FileName.isEmpty())
        throw Error(QStringLiteral("Can not find file: ") + FileName);
    resetState();
    try {
        doc_ = XmlDocCache::Global().GetDocument(FileName);
        if (!doc_->Root())
            throw Error(QStringLiteral("File \"") + FileName + QStringLiteral("\" maybe not a valid XML file."));
        locateDataItemContainer(true);
        RecordTagCandidates.clear();
        fillCandidates(container_);
    } catch (...) {
        resetState();
        throw;
    }
    resetState();
    return RecordTagCandidates;
}

bool XmlReader::ProbeDataItem(const QString& path) {
    DataItem = path;
    try {
        Open();
    } catch (const Error&) {
        // A record name the file lacks is a path that does not suit it; anything else is raised.
        if (!recordMissing_)
            throw;
        recordMissing_ = false;
        return false;
    }
    const bool found = ColumnCount() > 0;
    Close();
    return found;
}

QString XmlReader::FindRootName() {
    RootName = RootNameOfFile(FileName);
    return RootName;
}

QString XmlReader::RootNameOfFile(const QString& path) {
    QString text = Trim(FirstLines(path, 100));
    auto after = [&text](const QString& mark) {
        const qsizetype i = text.indexOf(mark);
        text = i < 0 ? QString() : Trim(text.mid(i + mark.size()));
    };
    auto skipComments = [&] {
        while (text.startsWith(QStringLiteral("<!--")))
            after(QStringLiteral("-->"));
    };
    if (text.startsWith(QStringLiteral("<?xml")))
        after(QStringLiteral("?>"));
    skipComments();
    if (text.startsWith(QStringLiteral("<!DOCTYPE"))) {
        const qsizetype gt = text.indexOf(u'>');
        if (text.left(gt < 0 ? text.size() : gt).contains(u'['))
            text = text.mid(text.indexOf(u']') + 1);
        after(QStringLiteral(">"));
        skipComments();
    }
    text = text.mid(text.indexOf(u'<') + 1);
    // The name ends at ">" or at any white space, line breaks included, so a start tag that
    // continues on the next line never brings its line break into a record path.
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'>' && text[end].unicode() > 32)
        ++end;
    return text.left(end);
}

} // namespace lorvane

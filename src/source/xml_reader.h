#pragma once

#include "source/file_reader.h"
#include "source/xml_document.h"
#include "source/xml_document_cache.h"
#include "source/xml_record_stream.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <algorithm>
#include <array>
#include <QStringList>
#include <vector>

namespace lorvane {

// Turns one XML file into rows. DataItem is the record path ("<orders>|<list>|<order>": the
// element names from the root down to the record element; the first is never compared, the
// descent starts at the root). Sublevel is how many levels below a record are flattened into
// columns named by their path ("addr/city"). RecordOn names a repeated element below the record
// ("tags/tag"); each record then gives one row per such element.
class XmlReader : public FileReader {
    LORVANE_RTTI_CLASS(TXmlReader)
public:
    // From this many child elements on, only the first child of each run of equal names is walked.
    static constexpr int kManyChildren = 500;
    // Column discovery looks at this many records (and sub-records).
    static constexpr int kDiscoveryRecords = 10;
    // Deepest level flattened into columns (the source page offers 1 to 10).
    static constexpr int kMaxSublevel = 1000;

    XmlReader();
    ~XmlReader() override;

    void Open() override;
    // Reads the first records only, unless the file's tree is at hand.
    void OpenFirst(int rowCount) override;
    // The document stays cached; the reader lets go of it.
    void Close() override;
    void GotoIndex(int rowNo) override;
    bool HasNext() const override { return onRow_; }
    void Next() override;
    int RowNo() const override { return rowNo_; }
    // -1 while the records are read from the file one at a time and its end is not reached yet.
    int TotalRows() const override { return totalRows_; }
    bool RowCountUnknown() const override { return countUnknown_; }
    double ReadFraction() const override;
    QString RawValue(int index) const override;
    bool RawValueUtf8(int index, Utf8Text* out) const override;

    // With it on, Open reads the records of a file of at least StreamFromBytes from the file one
    // at a time (constant memory) instead of parsing the whole file into a tree, unless the
    // file's tree is cached already or the record path needs the whole tree (no record element
    // below the root). A smaller file's tree costs little and gives the row count up front.
    void SetOneForwardPass(bool on) override { oneForwardPass_ = on; }
    // With one forward pass: the records are read one at a time whatever the file's size, and
    // the file is read no further than the record after the last row wanted.
    void SetRowLimit(int rows) override { rowLimit_ = std::max(0, rows); }
    // A run reads the file once: its lines are not counted, nor its start and end read for the
    // debug log's preview (a file's first 4 MB and last 1 MB).
    bool NeedLineCount() const override { return !oneForwardPass_; }
    bool LogContentPreview() const override { return !oneForwardPass_; }
    // After Open: whether the records come from the file one at a time.
    bool Streaming() const { return bool(stream_); }

    // Reads records one at a time whenever the record path allows it, cached tree or not (tests
    // and benchmarks compare the two ways).
    bool ForceStream = false;
    // Off: the file's warnings are not logged (a second reading of the same file).
    bool LogWarnings = true;
    // Told of every Open that built on the whole tree, with the error text when it failed (tests
    // read the same file record by record and compare).
    using OpenObserver = std::function<void(const XmlReader& reader, const QString& error)>;
    static void SetOpenObserver(OpenObserver observer);

    // After Open: the file ended before its XML was complete (a half-written export). Its leading
    // records are read as usual; the run must not count as complete. Read one at a time, the
    // rest of the file is read first to know it, unless the rows wanted (SetRowLimit) are read:
    // what follows them is not read.
    bool Truncated() const override;
    // After Open: what the run's log should say about this file (cut short, characters replaced),
    // one line each. They are logged as warnings once per parsed file.
    QStringList Warnings() const override;

    // After the rows were read (counted once per row, forward): one line per name that the rows
    // left out, with its count: names no column reads, repeated children of which one is kept,
    // records under later groups of the path that AllGroups=1 would read.
    QStringList LeftOut() const override;
    // After the rows were read: WantedColumns that no row carried.
    QStringList MissingColumns() const override;
    // The row's record was cut short by the end of the file (it holds only what was read).
    bool RowIncomplete() const override;
    // Records under later groups of the record path, not read with AllGroups off (with the
    // records read one at a time: those met so far).
    qint64 LaterGroupRecords() const;

    // Lists the distinct child element names of the element at DataItem (every segment after the
    // first is descended) into RecordTagCandidates.
    QStringList FindRecordTags();
    // Opens with the path and tells whether any column was found.
    bool ProbeDataItem(const QString& path);
    // Sets RootName from the file's text.
    QString FindRootName();

    // The root element's name from the file's first 100 lines, without parsing the file.
    static QString RootNameOfFile(const QString& path);
    // Record path segment reduced to the element name: the text between its first "<" and the
    // next ">", or the segment as written when it has no such pair.
    static QString SegmentName(const QString& segment);

    QString DataItem;
    int Sublevel = 1;
    QString RecordOn;
    // Off: between the segments of the record path and of RecordOn the walk continues in the
    // first match only. On: in every match at every level, and each row also carries the
    // attributes of the record path's elements between the root and the record, as columns
    // "element/attribute" ahead of the record's own.
    bool AllGroups = false;
    // Columns (and their order) from every record of the file, read one at a time when the file
    // is read that way, instead of from the first kDiscoveryRecords.
    bool ScanAll = false;
    // Columns the caller reads by name (a session's): each is a column even when the records
    // looked at for discovery lack it, and is read from whichever record has it.
    QStringList WantedColumns;
    QString RootName;
    QString RecordTagText;         // "<>", the last path segment as written, or the whole path
    QStringList RecordTagCandidates;
    QStringList RepeatedTags;      // "Record On" choices; the first is always the empty text

    // The tree under the cursor (for the source page and tests).
    XmlNode Container() const { return container_; }
    int RecordCount() const { return recordCount_; }

private:
    struct Cell {
        XmlNode node;
        quint32 stamp = 0;
        quint32 seen = 0; // stamp of the last walk that met the column, empty value or not
    };
    // How many rows (walks) met a name; each walk counts once.
    struct Tally {
        int walk = -1;
        qint64 count = 0;
    };
    struct PathEntry {
        int prefix = 0; // path id of prefix + "/" + name, as a prefix for the level below
        int column = -1;
    };
    class ColumnWalk;
    class ValueWalk;

    void resetState();
    void logWarnings() const;
    bool wantStream() const;
    bool openStream();
    XmlNode fetchRecord(int index);
    void streamEnded() const;
    void gotoStreamRow(int target);
    int rowsOf(const XmlNode& record) const;
    void enterRecordNode(int index, const XmlNode& record, int subIndex);
    void locateDataItemContainer(bool throughLast);
    void fillCandidates(const XmlNode& element);
    // Sub-record nodes of a record; false when an intermediate segment is missing.
    bool locateRecordOnNodes(const XmlNode& record, std::vector<XmlNode>* nodes, int* count) const;
    void computeRows();
    void discoverColumns();
    void discoverRecord(const XmlNode& record, ColumnWalk& w);
    void discoverSubRecords(const XmlNode& record, ColumnWalk& w, size_t most);
    void scanStreamed(ColumnWalk& w);
    bool hasColumn(const QString& name) const;
    void checkPathForms() const;
    void locateAllGroups(const QStringList& segments, qsizetype lastDescended, int* children);
    template <class Walk>
    void walkGroups(const XmlNode& record, Walk& w, const std::vector<typename Walk::Key>& prefixes);
    void noteUnread(int pathId, bool deep);
    void noteRepeat(int pathId, bool skipped);
    bool collectRecordOn(const XmlNode& node, size_t level, bool all, std::vector<XmlNode>* nodes, int* count) const;
    void addColumn(const QString& name);
    void addRepeatedTag(const QString& path);
    XmlNode recordAt(int index) const;
    void enterRecord(int index, int subIndex);
    void fillSubRecord();
    void clearCells();
    void moveToEnd();
    PathEntry pathEntry(int prefix, const XmlNode& node);
    static void bumpStamp(std::vector<Cell>& cells, quint32& stamp);
    int pathId(const QString& text);
    // Sublevel as the walks use it: a session file may ask for any depth, the call stack may not.
    int walkDepth() const { return std::min(Sublevel, kMaxSublevel); }
    template <class Walk> void walk(const XmlNode& node, const typename Walk::Key& prefix, int depth, Walk& w);

    XmlDocumentPtr doc_;
    XmlNode container_;
    QString recordName_;
    std::vector<XmlNode> records_; // empty: the container is the single record (unless noRecords_)
    bool noRecords_ = false;       // the container has no child element at all: no rows
    bool recordMissing_ = false;   // the last open failed because the record element is absent
    int recordCount_ = 0;
    QStringList recordOnSegments_;
    std::vector<uint32_t> recordOnKeys_;
    std::vector<int> rowStart_; // with RecordOn: first row (0-based) of each record, then the total
    QStringList groupNames_;     // with AllGroups: the record path's elements between root and record
    std::vector<int> groupPrefix_; // their path ids
    int firstSubRecord_ = -1;    // the first record that has sub-records (discovery's), or -1
    qint64 laterGroupRecords_ = 0;
    qint64 laterSubRecords_ = 0;

    // What the rows left out, counted on forward rows only (a walk again over a row counts nothing).
    bool counting_ = false;
    int countedRows_ = 0;
    int walkId_ = 0;
    QHash<int, Tally> unread_; // by path id
    QSet<int> unreadDeep_;     // of those, non-leaf elements below Sublevel
    QHash<int, Tally> repeats_;        // by path id: children repeated in a row, the last kept
    QHash<int, Tally> skippedRepeats_; // by path id: repeats the walk passed over, one kept
    std::vector<bool> columnMet_;
    int totalRows_ = 0;

    // Cursor
    bool onRow_ = false;
    int rowNo_ = 0;
    int recordIndex_ = -1;
    int subIndex_ = 0;
    XmlNode record_;
    std::vector<XmlNode> recordOnNodes_;

    // Cells by column; a cell counts only when its stamp is the current one, so clearing is O(1).
    std::vector<Cell> recordCells_;
    std::vector<Cell> subRecordCells_;
    quint32 recordStamp_ = 0;
    quint32 subRecordStamp_ = 0;
    std::vector<bool> subRecordOnly_; // columns below RecordOn: no value from the record walk

    // Column texts folded for lookups without regard to case.
    QHash<QString, int> columnIndex_;
    // Paths below a record by id (0 is the empty prefix), and (prefix id, name key) -> path entry,
    // so filling a row builds no texts.
    QStringList pathTexts_;
    QHash<QString, int> pathIds_;
    QHash<quint64, PathEntry> pathEntries_;
    // In front of pathEntries_, one entry per slot; an empty slot's key matches no path (prefix
    // ids stay below 2^31).
    struct PathCacheSlot {
        quint64 key = ~quint64(0);
        PathEntry entry;
    };
    static constexpr int kPathCacheBits = 8;
    std::array<PathCacheSlot, size_t(1) << kPathCacheBits> pathCache_{};
    int recordOnPath_ = 0;

    // Records one at a time: records_ holds the first ones (kept for discovery), the stream
    // hands out the others in order.
    mutable std::unique_ptr<XmlRecordStream> stream_;
    bool oneForwardPass_ = false;
    int rowLimit_ = 0;
    XmlOwnTree runTree_; // a run's tree: its sample and its rows read the file once
    bool sampling_ = false;
    bool countUnknown_ = false;
    int streamNext_ = 0;     // index of the record the stream hands out next
    int recordRowStart_ = 1; // row of the current record's first row
    mutable bool streamLogged_ = false;
};

} // namespace lorvane

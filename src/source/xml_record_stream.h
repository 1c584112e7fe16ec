#pragma once

#include "source/xml_decoder.h"
#include "source/xml_document.h"
#include "source/xml_parser.h"
#include "source/text_file.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace lorvane {

namespace xml {

// A file's bytes for the parser. Reading tells the file-read listener how far it got (while
// Notify is on); the file's stamp is taken at opening, to see a file that changes while read.
class FileByteSource final : public ByteSource {
public:
    // Raises the file-open error (a directory included).
    explicit FileByteSource(const QString& path);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    size_t Read(char* dst, size_t n) override;
    QString Path() const override { return path_; }
    // Raises the file-changed error when the file is not as it was at opening, or ended early.
    void CheckUnchanged() const;

    uint64_t Total() const { return total_; }
    qint64 Size() const { return stamp_.size; }
    bool Notify = true;

private:
    int fd_ = -1;
    QString path_;
    FileStamp stamp_;
    uint64_t total_ = 0;
    bool eof_ = false;
};

} // namespace xml

// Reads the records of an XML file one at a time, in constant memory: the parser fills a document
// as usual, and every record element (a child of the container that the record path names), once
// closed, is handed out as a node of that document; the next call forgets it (unless it was
// kept), and whatever lies outside the record path is forgotten as soon as it closes. The
// records are the ones the whole tree has under the same path, with the same repairs, names and
// values.
class XmlRecordStream final : private XmlParser::Hooks {
public:
    // Opens the file; raises the file-open error.
    explicit XmlRecordStream(const QString& fileName);
    ~XmlRecordStream() override;

    // The record path as element names: the root's (never compared), the containers' down from
    // it, the record's last. Must have at least two names.
    void Start(const QStringList& pathNames);
    // Off: between path elements the first match only is read (the records under later groups
    // are counted, not handed out). On: every match at every level. Set before Start.
    bool AllGroups = false;
    // Records under later groups that were not handed out (AllGroups off), so far.
    qint64 LaterGroupRecords() const { return laterGroupRecords_; }

    // The next record, or a null node after the last. A kept record stays in the document for the
    // stream's life; any other is forgotten at the next call.
    XmlNode Next(bool keep);
    // Reads the rest of the file, handing out nothing more.
    void Drain();
    // The file was read to its end.
    bool Ended() const { return ended_; }

    // A name key that also matches names the stream has not met yet.
    uint32_t NameKey(const QString& name);

    XmlDocumentPtr Document() const { return doc_; }
    // The (first) element holding the records, once met; null before.
    XmlNode Container() const;
    bool RootFound() const { return rootFound_; }
    // The first path name (from 1) that has no element where the path says, once it is known
    // (the element that should hold it closed, or the file ended); -1 otherwise.
    int MissingSegment() const;
    // Child elements of the container met so far, and the distinct names of the first ones that
    // are no records (up to kNamesKept), for the message of a record name the file lacks.
    static constexpr int kNamesKept = 11;
    int ContainerChildren() const { return containerChildren_; }
    const QStringList& OtherChildNames() const { return otherNames_; }

    // Bytes of the file read so far, and its size.
    qint64 BytesRead() const { return qint64(source_.Total()); }
    qint64 FileSize() const { return source_.Size(); }
    // Whether reading tells the file-read listener (the opening's progress).
    void SetNotify(bool on) { source_.Notify = on; }

private:
    void Opened(uint32_t id, size_t depth) override;
    void Closed(uint32_t id, size_t depth, const XmlParser::Marks& marks) override;
    bool step();

    xml::FileByteSource source_;
    std::shared_ptr<XmlDocument> doc_;
    std::unique_ptr<XmlParser> parser_;
    std::vector<uint32_t> pathKeys_; // by level; level 0 (the root) is never compared
    std::vector<uint32_t> pathIds_;  // elements matched so far, by level
    size_t matched_ = 0;             // path levels found (0 .. matched_-1)
    size_t openPath_ = 0;            // matched path elements still open (levels 0 .. openPath_-1)
    bool pathClosed_ = false;        // no record can follow (the root closed, or a missing path is known)
    bool laterGroup_ = false;        // a path element below the root closed: what follows is a later group
    qint64 laterGroupRecords_ = 0;
    uint32_t firstContainer_ = 0;    // the first element matched as the records' container
    uint32_t keptMax_ = 0;           // the last record kept (ids grow in document order)
    bool rootFound_ = false;
    bool ended_ = false;
    bool draining_ = false;
    int containerChildren_ = 0;
    QStringList otherNames_;
    std::vector<uint32_t> otherKeys_;

    bool ready_ = false;
    uint32_t readyId_ = 0;
    XmlParser::Marks readyMarks_;
    bool handed_ = false; // a record was handed out and is to be forgotten at the next call
    uint32_t handedId_ = 0;
    XmlParser::Marks handedMarks_;
};

// Reads a whole file once in constant memory, telling of every element as it opens (its
// attributes are there; its content is not yet), depth 0 the top level. Each element is forgotten
// as it closes.
class XmlElementScan final : private XmlParser::Hooks {
public:
    using Visitor = std::function<void(const XmlNode& element, size_t depth)>;
    // Opens the file; raises the file-open error.
    explicit XmlElementScan(const QString& fileName);
    ~XmlElementScan() override;
    // Raises the file-changed error when the file changes while read.
    void Run(const Visitor& opened);

private:
    void Opened(uint32_t id, size_t depth) override;
    void Closed(uint32_t id, size_t depth, const XmlParser::Marks& marks) override;

    xml::FileByteSource source_;
    std::shared_ptr<XmlDocument> doc_;
    std::unique_ptr<XmlParser> parser_;
    const Visitor* visitor_ = nullptr;
};

} // namespace lorvane

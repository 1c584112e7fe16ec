#pragma once

#include "app/class_registry.h"
#include "platform/utf8.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace lorvane {

// The first rows of a source (at most 10), each a list of value texts by column position.
using SampleRows = QList<QStringList>;

// A forward cursor over rows of text cells with named columns. Rows are numbered from 1.
// Open positions the cursor on row 1; HasNext is true while the cursor stands on a row.
// A cell the source does not have is the empty text.
class DataReader : public RttiObject {
public:
    virtual int RowNo() const { return RowIndex; }
    virtual QString RowDescription() const { return QStringLiteral(" Row ") + QString::number(RowNo()); }
    virtual bool GetHasColumnNames() const { return HasColumnNames; }
    virtual QString Describe() const;
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void Reopen() { Open(); }
    // Opens for a sample; a reader may fetch only the first rowCount rows.
    virtual void OpenFirst(int rowCount) { Open(); }
    // The reader will be read once, forward (a run): it may then read its source piece by piece
    // instead of whole, and know its row count only at the end (RowCountUnknown).
    virtual void SetOneForwardPass(bool on) { (void)on; }
    // No row after this one will be asked for (0: no limit): a reader may stop reading its source
    // there.
    virtual void SetRowLimit(int rows) { (void)rows; }
    virtual void GotoIndex(int rowNo) = 0;
    virtual bool HasNext() const = 0;
    virtual void Next() = 0;
    virtual QString ColumnName(int index) const = 0;
    virtual QString Value(int index) const = 0;
    virtual QString FilteredValue(int index) const { return Value(index); }
    // FilteredValue as UTF-8 without a copy, valid until the cursor moves; false when the reader
    // has it only as a text (the caller then asks FilteredValue).
    virtual bool FilteredValueUtf8(int index, Utf8Text* out) const {
        (void)index;
        (void)out;
        return false;
    }
    virtual int TotalRows() const = 0;
    virtual int ColumnCount() const = 0;
    virtual bool RowCountUnknown() const { return false; }
    // How much of the source has been read, 0 to 1, while the row count is not known; -1 without.
    virtual double ReadFraction() const { return -1; }
    virtual QString SourceDescription() const = 0;
    virtual QString BadFileName() const = 0;
    // After Open: the source ended before it was complete, so the rows read are not all there are.
    virtual bool Truncated() const { return false; }
    // After Open: what the run's log should say about the source (already logged by the reader).
    virtual QStringList Warnings() const { return {}; }
    // After the rows were read: what they left out of the source, one line each with a count.
    virtual QStringList LeftOut() const { return {}; }
    // After the rows were read: columns asked for by name that the source does not have.
    virtual QStringList MissingColumns() const { return {}; }
    // The current row comes from a record the source holds only in part (a file cut short).
    virtual bool RowIncomplete() const { return false; }

    bool HasColumnNames = false;
    int RowIndex = 0; // rows advanced since opening
};

// After a run read the rows of a reader: whether the item is not whole because of its source (the
// source was cut short, or columns asked for by name are in no row). A stopped run says nothing:
// it is partial anyway.
bool SourceIncomplete(const DataReader& reader, bool stopped);
// After a run read the rows of a reader: the source's warnings, the columns it lacks and what the
// rows left out, one line each. The lines the reader has not logged itself are logged as
// warnings (the run's log in either mode).
QStringList SourceEndNotes(const DataReader& reader, bool stopped);

// Wraps another reader (not owned) and forwards everything to it.
class FilterDataReader : public DataReader {
public:
    explicit FilterDataReader(DataReader* inner = nullptr) : Inner(inner) {}

    int RowNo() const override { return Inner->RowNo(); }
    QString RowDescription() const override { return Inner->RowDescription(); }
    bool GetHasColumnNames() const override { return Inner->GetHasColumnNames(); }
    QString Describe() const override;
    void Open() override { Inner->Open(); }
    void Close() override { Inner->Close(); }
    void Reopen() override { Inner->Reopen(); }
    void OpenFirst(int rowCount) override { Inner->OpenFirst(rowCount); }
    void SetOneForwardPass(bool on) override { Inner->SetOneForwardPass(on); }
    void SetRowLimit(int rows) override { Inner->SetRowLimit(rows); }
    void GotoIndex(int rowNo) override { Inner->GotoIndex(rowNo); }
    bool HasNext() const override { return Inner->HasNext(); }
    void Next() override { Inner->Next(); }
    QString ColumnName(int index) const override { return Inner->ColumnName(index); }
    QString Value(int index) const override { return Inner->Value(index); }
    QString FilteredValue(int index) const override { return Inner->FilteredValue(index); }
    bool FilteredValueUtf8(int index, Utf8Text* out) const override { return Inner->FilteredValueUtf8(index, out); }
    int TotalRows() const override { return Inner->TotalRows(); }
    int ColumnCount() const override { return Inner->ColumnCount(); }
    bool RowCountUnknown() const override { return Inner->RowCountUnknown(); }
    double ReadFraction() const override { return Inner->ReadFraction(); }
    QString SourceDescription() const override { return Inner->SourceDescription(); }
    QString BadFileName() const override { return Inner->BadFileName(); }
    bool Truncated() const override { return Inner->Truncated(); }
    QStringList Warnings() const override { return Inner->Warnings(); }
    QStringList LeftOut() const override { return Inner->LeftOut(); }
    QStringList MissingColumns() const override { return Inner->MissingColumns(); }
    bool RowIncomplete() const override { return Inner->RowIncomplete(); }

    DataReader* Inner;
};

// Exposes a chosen list of the inner reader's columns: entry i of ColumnMap is the inner column
// that column i shows; -1 (or any number outside the inner columns) shows nothing.
class PartColumnDataReader : public FilterDataReader {
    LORVANE_RTTI_CLASS(TPartColumnDataReader)
public:
    PartColumnDataReader(DataReader* inner, QList<int> columnMap)
        : FilterDataReader(inner), ColumnMap(std::move(columnMap)) {}

    int ColumnCount() const override { return int(ColumnMap.size()); }
    QString ColumnName(int index) const override;
    QString Value(int index) const override;
    QString FilteredValue(int index) const override;
    bool FilteredValueUtf8(int index, Utf8Text* out) const override;

    QList<int> ColumnMap;

private:
    int innerIndex(int index) const;
};

// Owns at most one column filter; asking for a new one frees the previous.
class PartColumnDataReaderAdapter {
public:
    DataReader* GetReader(DataReader* inner, const QList<int>& columnMap);

private:
    std::unique_ptr<PartColumnDataReader> reader_;
};

} // namespace lorvane

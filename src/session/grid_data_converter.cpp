#include "session/grid_data_converter.h"

#include "app/log.h"
#include "db/pg/pg_error.h"
#include "platform/error.h"
#include "platform/strings.h"
#include "session/convert_item.h"
#include "session/convert_misc_options.h"
#include "session/convert_rows_select_options.h"
#include "session/dest_options.h"
#include "source/file_source_options.h"
#include "source/text_file.h"
#include "source/part_row_data_reader.h"
#include "source/source_options.h"
#include "writer/data_writer.h"
#include "writer/postgres_writer.h"

#include <algorithm>

namespace lorvane {

namespace {

void debug(const QString& text) { Log::Global().Debug(text); }

} // namespace

// ---------------------------------------------------------------------------------------------
// The loop driver

void IterativeConverter::Execute() {
    const RunScope scope(Context());
    execute();
}

void IterativeConverter::ExecuteIn(const RunScope& scope) {
    if (&scope.Context() != context_)
        throw Error(QStringLiteral("The run holds another context than the converter's."));
    execute();
}

void IterativeConverter::execute() {
    finishError_.clear();
    try {
        Init();
        if (ShouldSkip()) {
            // Nothing of an earlier item may be counted for a skipped one.
            Status.Total = 0;
            Status.Converted = 0;
            Status.ErrorCount = 0;
            Status.LastError.clear();
            Status.StopReason.clear();
        } else {
            StartConvert();
            RecordLoop();
            EndConvert();
        }
    } catch (...) {
        ItemFailed();
        Finish();
        throw;
    }
    Finish();
    if (!finishError_.isEmpty()) {
        ItemFailed();
        throw Error(finishError_);
    }
}

void IterativeConverter::StartConvert() {
    LoggedErrorCount = 0;
    unsentRecords_ = 0;
    CalcTotalRows();
    Status.Start();
}

void IterativeConverter::RecordLoop() {
    ProcessedCount = 0;
    Stage = QStringLiteral("HasNext");
    Context().ResetPump();
    while (HasNext() && !StopCondition()) {
        Stage = QStringLiteral("ConvertOneRecord");
        ConvertOneRecord();
        Stage = QStringLiteral("DoAfterConvertSome");
        AfterConvertSome(false);
        Stage = QStringLiteral("Next");
        Next();
        ++ProcessedCount;
    }
    AfterLoop();
}

bool IterativeConverter::StopCondition() {
    if (StopRequested())
        return true;
    if (MaxErrors > 0 && Status.ErrorCount > MaxErrors) {
        Status.StopReason = QStringLiteral("Maxinum error count (") + QString::number(MaxErrors) + QStringLiteral(") exceeded. ");
        Log::Global().Info(Status.StopReason);
        Status.Break();
        return true;
    }
    return !IsRowCountUnknown() && CurrentIndex() > Status.Total;
}

void IterativeConverter::AfterConvertSome(bool adjust) {
    qint64 converted = CurrentIndex() - Status.ErrorCount - unsentRecords_;
    // After the loop the reader stands one past the last record it handed over, whether it ran
    // out of rows or the loop stopped (error limit, Stop): that record is not converted. A loop
    // that stopped before its first record converted none.
    if (adjust)
        converted = ProcessedCount > 0 || !HasNext() ? converted - 1 : 0;
    Status.Converted = converted < 0 ? 0 : converted;
    Status.Progress();
    // The window gets its events at most every 20 ms: often enough for painting and Stop,
    // rarely enough not to cost more than the records themselves.
    Context().PumpEvents();
}

void IterativeConverter::RecordError(qint64 count, const QString& message, const QString& exceptionMessage) {
    Status.ErrorCount += count;
    Status.LastError = message + QStringLiteral("\r\n") + exceptionMessage;
    Status.Error();
    if (LoggedErrorCount < 5) {
        Log::Global().Error(exceptionMessage);
        ++LoggedErrorCount;
    }
}

void IterativeConverter::RecordStageFailure(const QString& message) {
    Status.LastError = QStringLiteral("On record index ") + QString::number(CurrentIndex()) + QStringLiteral(", ") + message;
    Status.Error();
    Log::Global().Error(message);
}

void IterativeConverter::EndConvert() {
    if (!StopRequested() && Status.ErrorCount == 0 && Status.Converted != Status.Total)
        Status.Total = Status.Converted;
    Status.End();
}

// ---------------------------------------------------------------------------------------------
// Preparing the item

bool GridDataConverter::nTo1() const { return item_->Dest->IsNTo1; }

void GridDataConverter::BeginRun() {
    writerPrepared_ = false;
    workStarted_ = false;
    runFailed_ = false;
    RolledBack = false;
}

void GridDataConverter::ItemFailed() { runFailed_ = true; }

QString GridDataConverter::EndRun() {
    if (!workStarted_ || !writer_)
        return {};
    workStarted_ = false;
    // The run did not end well: what it did to the target is undone where the writer can.
    try {
        debug(QStringLiteral("TGridDataConverter.EndConvert DataWriter.AfterWork"));
        cancelWork();
    } catch (const std::exception& e) {
        const QString msg = ErrorText(e);
        Log::Global().Error(msg);
        return msg;
    }
    return {};
}

void GridDataConverter::prepareItem() {
    ConvertItem& item = *item_;
    const QString prepare = QStringLiteral("SourceOptions.PrepareConvert");
    debug(prepare);
    Log::GetLogger(QStringLiteral("cmdline")).Debug(prepare);
    item.Source->PrepareConvert();

    debug(QStringLiteral("SourceOptions.DataReader"));
    reader_ = item.Source->GetDataReader();
    // The run reads the source once, forward: a reader may stream it in constant memory.
    reader_->SetOneForwardPass(true);
    rowWindow_.reset();

    // A folder session prepares its writer with the first file that gets this far, so a first
    // file that fails earlier does not leave the others without one.
    if (!nTo1() || !writerPrepared_) {
        debug(QStringLiteral("DestOptions.PrepareConvert"));
        item.Dest->PrepareConvert();
        debug(QStringLiteral("DestOptions.DataWriter"));
        writer_ = item.Dest->GetWriter();
        writerPrepared_ = writer_ != nullptr;
    } else if (item.Dest->RefreshAfterNTo1First()) {
        debug(QStringLiteral("SourceOptions.SelectAllColumns"));
        item.Source->SelectAllColumns();
        debug(QStringLiteral("DestOptions.RefreshAfterNTo1First"));
        debug(QStringLiteral("DestOptions.DataWriter"));
        writer_ = item.Dest->GetWriter();
    }
    if (!writer_)
        throw Error(QStringLiteral("No data writer for ") + item.Dest->GetSetDescription());
    WriterRun run;
    run.copyAllowed = Context().Settings.CopyAllowed;
    run.errorLimit = item.Misc ? item.Misc->ErrorsToAllow : 0;
    run.streamChunks = true;
    run.context = &Context();
    writer_->SetRun(run);

    debug(QStringLiteral("ConfigDataReaderWithConvertRowsSelectOptions"));
    if (item.RowsSelect && item.RowsSelect->IsPart()) {
        // The skip is checked against the row count once the reader is open (Init).
        const int skip = item.RowsSelect->SkipRows;
        rowWindow_ = std::make_unique<PartRowDataReader>(reader_, skip + 1, item.RowsSelect->LoadRows);
        reader_ = rowWindow_.get();
    }
    if (writer_->NeedsInitBySourceTableStruct()) {
        debug(QStringLiteral("FDataWriter.InitBySourceTableStruct"));
        writer_->InitBySourceTableStruct(nullptr);
    }
    if (writer_->NeedsSourceSample()) {
        debug(QStringLiteral("FDataWriter.ReadSourceSample"));
        writer_->ReadSourceSample(item.Source->SampleRows);
    }
    item.Source->EndRunSample();
    item.Reader = reader_;
    debug(item.Source->Describe());
    debug(item.Dest->Describe());
    debug(QStringLiteral("DataReader class ") + reader_->ClassName() + QStringLiteral("\r\n") + QStringLiteral(" Desc: ") +
          reader_->SourceDescription());
    debug(QStringLiteral("DataWriter class ") + writer_->ClassName() + QStringLiteral("\r\n") + QStringLiteral(" Desc: ") +
          writer_->Describe());
}

// ---------------------------------------------------------------------------------------------
// The loop's steps

void GridDataConverter::Init() {
    SourceCutShort = false;
    debug(QStringLiteral("TGridDataConverter.Init ConvertItem.Prepare"));
    prepareItem();
    debug(QStringLiteral("TGridDataConverter.Init DataReader"));
    debug(QStringLiteral("TGridDataConverter.Init DataWriter"));
    debug(QStringLiteral("TGridDataConverter.Init BadFileCreator"));
    MaxErrors = item_->Misc ? item_->Misc->ErrorsToAllow : 0;
    Status.SourceDescription = reader_->SourceDescription();
    Status.DestDescription = writer_->Describe();
    debug(QStringLiteral("TGridDataConverter.SetupNeedDebugOnRecordLevel: ") + QStringLiteral("-1"));
    debug(QStringLiteral("TGridDataConverter.Init DataReader.Open"));
    reader_->Open();
    // Before the writer starts ("Replace" would empty the table): a closed reader has no count.
    if (rowWindow_) {
        const int skip = item_->RowsSelect->SkipRows;
        DataReader* inner = static_cast<PartRowDataReader*>(rowWindow_.get())->Inner;
        // A source read one at a time knows its count only at its end: the skipped rows are read
        // now, so that too many of them fail here as well.
        const bool unknown = inner->RowCountUnknown();
        if (unknown && skip > 0)
            inner->GotoIndex(skip + 1);
        const int total = inner->TotalRows();
        if (skip > 0 && total >= 0 && total <= skip && (!unknown || !inner->HasNext()))
            throw Error(QStringLiteral("Error: Skip rows (") + QString::number(skip) + QStringLiteral(") >= Total rows (") +
                        QString::number(total) + u')');
    }
    debug(QStringLiteral("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen"));
    auto* fileSource = dynamic_cast<FileSourceOptions*>(item_->Source);
    badFile_.Bind(reader_, fileSource ? fileSource->SourceFile : item_->Source->GetSourceName());
    const int readCount = reader_->ColumnCount();
    const int writeCount = int(writer_->GetFieldNames().size());
    if (writeCount < readCount)
        throw Error(QStringLiteral("ReadColumnCount: %1 > WriteColumnCount: %2, SourceOptions.SelectedColumnCount: %3, "
                                   "SourceOptions.OriginColumnCount: %4. ")
                        .arg(readCount)
                        .arg(writeCount)
                        .arg(item_->Source->SelectedColumnIndexes.size())
                        .arg(item_->Source->AllColumnNames.size()));
    debug(QStringLiteral("TGridDataConverter.Init BadFileCreator.StartCreate"));
    badFile_.Start();
    columnCount_ = readCount;
    rowRecords_.clear();
    pendingLines_.clear();
    linesBase_ = linesStart_ = 0;
    writtenRows_ = 0;
    // A folder session's writer numbers rows over the whole run.
    const bool continued = nTo1() && workStarted_;
    rowBase_ = continued ? writer_->RowCount() : 0;
    storedBase_ = continued ? std::max(0, writer_->StoredRows()) : 0;
}

void GridDataConverter::StartConvert() {
    IterativeConverter::StartConvert();
    try {
        // The table is prepared once per run ("Replace" empties it before the first file that loads).
        if (!nTo1() || !workStarted_) {
            debug(QStringLiteral("TGridDataConverter.StartConvert DataWriter.BeforeWork"));
            writer_->BeforeWork();
            workStarted_ = true;
        }
        tracksStored_ = writer_->LastStoredRow() >= 0;
        debug(QStringLiteral("TGridDataConverter.StartConvert DataReader.GotoIndex"));
        if (!IsRowCountUnknown() && Status.Total > 0)
            reader_->GotoIndex(1);
        debug(QStringLiteral("TGridDataConverter.StartConvert Done"));
    } catch (const std::exception& e) {
        const QString msg = ErrorText(e);
        RecordStageFailure(msg);
        throw Error(msg);
    }
}

bool GridDataConverter::HasNext() { return reader_->HasNext(); }

void GridDataConverter::Next() {
    try {
        reader_->Next();
        if (Status.Total < 0)
            Status.SourceFraction = reader_->ReadFraction();
    } catch (const FileChanged& e) {
        // Not a record that failed: the file is no longer the one the run began with. The records
        // read before stay, the rest is not read, and the item ends cut short.
        RecordStageFailure(e.message());
    } catch (const std::exception& e) {
        RecordError(1, QStringLiteral("Read Data Error, at: ") + reader_->RowDescription(), ErrorText(e));
    }
}

void GridDataConverter::ConvertOneRecord() {
    writer_->NewRecord();
    values_.clear();
    for (int i = 0; i < columnCount_; ++i) {
        QString value;
        // The value's bytes go to the writer as they are where both sides can: no text is made.
        Utf8Text utf8;
        bool inUtf8 = false;
        try {
            inUtf8 = reader_->FilteredValueUtf8(i, &utf8);
            if (!inUtf8)
                value = reader_->FilteredValue(i);
        } catch (const std::exception& e) {
            debug(QStringLiteral("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(") + QString::number(i) + u')');
            RecordError(1, QStringLiteral("Read Data Error, at: ") + reader_->RowDescription(), ErrorText(e));
            return;
        }
        try {
            if (inUtf8) {
                if (writer_->SetValueUtf8(i, utf8)) {
                    values_.push_back({QString(), utf8, true});
                    continue;
                }
                value = utf8.ToString();
            }
            values_.push_back({value, {}, false});
            writer_->SetValue(i, value);
        } catch (const std::exception& e) {
            debug(QStringLiteral("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(") + QString::number(i) + u')');
            const QStringList names = writer_->GetFieldNames();
            RecordError(1,
                        QStringLiteral("Set Value Error, at ") + reader_->RowDescription() + QStringLiteral(", Col: ") +
                            QString::number(i) + QStringLiteral(" [") + names.value(i) + u']' + QStringLiteral(", Value: ") +
                            value,
                        ErrorText(e));
            badFile_.WriteCurrentRecord();
            checkBadFile();
            return;
        }
    }
    if (reader_->RowIncomplete()) {
        // The file ended inside this record: what it holds is not the record.
        RecordError(1, QStringLiteral("Read Data Error, at: ") + reader_->RowDescription(),
                    QStringLiteral("The source ends inside this record."));
        badFile_.WriteCurrentRecord();
        checkBadFile();
        return;
    }
    // The writer numbers the rows it is given; the record of each is kept until the server has
    // stored it, so a lost connection can name the last record stored.
    if (tracksStored_) {
        // The record's source values stay at hand until the writer has stored its row: a
        // rejected row goes to the bad file as its record, whatever way it was sent.
        BadFileCreator::AppendCsvBytes(pendingLines_, values_);
        rowRecords_.push_back({writtenRows_ + 1, CurrentIndex(), linesBase_ + pendingLines_.size()});
    }
    ++writtenRows_;
    try {
        writer_->Write();
    } catch (const pg::ConnectionLost& e) {
        connectionLost(e);
    } catch (const WriteStopped& e) {
        writeStopped(e.FirstRow(), e.Rows());
    } catch (const TargetUnusable& e) {
        RecordStageFailure(e.message());
        throw Error(e.message());
    } catch (const std::exception& e) {
        writeError(ErrorText(e));
    }
    forgetStoredRows();
}

void GridDataConverter::forgetStoredRows() {
    if (!tracksStored_)
        return;
    const int stored = writer_->LastStoredRow() - rowBase_;
    while (rowRecords_.size() > 1 && rowRecords_[1].row <= stored) {
        linesStart_ = rowRecords_.front().lineEnd;
        rowRecords_.pop_front();
    }
    // Lines no longer needed leave the buffer now and then, not one by one.
    const qint64 unused = linesStart_ - linesBase_;
    if (unused > (1 << 20) && unused * 2 > pendingLines_.size()) {
        pendingLines_.remove(0, unused);
        linesBase_ = linesStart_;
    }
}

void GridDataConverter::writeStopped(int firstRow, int count) {
    // The rows rejected before the stop are reported; the rest stay in the source, like the
    // records a stop leaves unread.
    reportHeldFailures();
    unsentRecords_ += count;
    qint64 record = 0;
    for (const PendingRecord& r : rowRecords_)
        if (r.row == firstRow - rowBase_)
            record = r.record;
    Log::Global().Info(QStringLiteral("Stopped: ") + QString::number(count) + QStringLiteral(" records from record ") +
                       QString::number(record) + QStringLiteral(" of ") + reader_->SourceDescription() +
                       QStringLiteral(" were not loaded."));
    checkBadFile();
}

void GridDataConverter::connectionLost(const pg::ConnectionLost& e) {
    // Nothing more can be sent: trying the remaining records against the dead connection would
    // only call them bad. The rows of the pending batch were not stored and stay in the source.
    // Rows of batches sent before the connection went may have been rejected.
    reportHeldFailures();
    const int stored = tracksStored_ ? writer_->LastStoredRow() - rowBase_ : 0;
    const int unsure = tracksStored_ ? writer_->LastUnsureRow() - rowBase_ : 0;
    qint64 record = 0, unsureFrom = 0, unsureTo = 0;
    for (const PendingRecord& r : rowRecords_) {
        if (r.row <= stored) {
            record = r.record;
        } else if (r.row <= unsure) {
            if (unsureFrom == 0)
                unsureFrom = r.record;
            unsureTo = r.record;
        }
    }
    // A "Replace" loses its emptying and every row with the connection: the server rolls its one
    // transaction back, so nothing of the run stayed and no record is the last one stored.
    QString last;
    if (writer_->CommitOutcomeUnknown()) {
        // No record is known to be stored, so none is counted, as for other rows of unknown fate.
        RolledBack = true;
        Status.Converted = 0;
        last = QStringLiteral("Whether this run was stored is not known (") + writer_->Describe() +
               QStringLiteral("): its commit was on its way to the server when the connection was lost. The target "
                              "holds either every record of the run that was not rejected, and none of the rows it "
                              "had before, or the rows it had before and nothing of this run.");
    } else if (writer_->WorkIsUndoable()) {
        RolledBack = true;
        Status.Converted = 0;
        last = QStringLiteral("Nothing of this run was stored (") + writer_->Describe() +
               QStringLiteral("): the target keeps the rows it had before.");
    } else {
        last = record > 0 ? QStringLiteral("The last stored record is record ") + QString::number(record) +
                                QStringLiteral(" of ") + reader_->SourceDescription() + u'.'
                          : QStringLiteral("No record of ") + reader_->SourceDescription() +
                                (unsureTo > 0 ? QStringLiteral(" is known to be stored.") : QStringLiteral(" was stored."));
        // The server may have stored what was on its way and lost only its answer.
        if (unsureTo > unsureFrom)
            last += QStringLiteral(" Whether records ") + QString::number(unsureFrom) + QStringLiteral(" to ") +
                    QString::number(unsureTo) + QStringLiteral(" were stored is not known: they were on their way "
                                                               "to the server when the connection was lost.");
        else if (unsureTo > 0)
            last += QStringLiteral(" Whether record ") + QString::number(unsureTo) +
                    QStringLiteral(" was stored is not known: it was on its way to the server when the connection "
                                   "was lost.");
    }
    const QString msg = QStringLiteral("The connection to the database was lost: ") + e.message() +
                        QStringLiteral("\r\n") + last;
    RecordStageFailure(msg);
    throw Error(msg);
}

void GridDataConverter::writeError(const QString& exceptionMessage) {
    if (Status.ErrorCount < 20)
        debug(QStringLiteral("TGridDataConverter.ConvertOneRecord DataWriter.Write ") + reader_->RowDescription() +
              QStringLiteral(": ") + exceptionMessage);
    else if (Status.ErrorCount == 20)
        debug(QStringLiteral("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20"));
    if (writer_->IsBatchMode()) {
        reportFailedRows(exceptionMessage);
        checkBadFile();
        // One send may have failed rows in several batches: each is reported as its own.
        QString next;
        if (writer_->NextFailure(&next))
            writeError(next);
        return;
    }
    QString message = QStringLiteral("Write Data Error, at: ") + reader_->RowDescription() + QStringLiteral("\r\n");
    for (size_t i = 0; i < values_.size(); ++i) {
        const QString v = Trim(values_[i].Text());
        message += QStringLiteral("Col: ") + QString::number(i) + QStringLiteral("  Value: ") + v +
                   QStringLiteral("  Length: ") + QString::number(v.size()) + QStringLiteral("\r\n");
    }
    RecordError(1, message, exceptionMessage);
    badFile_.WriteCurrentRecord();
    checkBadFile();
}

void GridDataConverter::reportHeldFailures() {
    for (QString next; writer_->NextFailure(&next);)
        reportFailedRows(next);
}

void GridDataConverter::reportFailedRows(const QString& exceptionMessage) {
    const QList<FailedRow> failed = writer_->GetFailedRows();
    if (failed.isEmpty() || !tracksStored_) {
        RecordError(writer_->GetFailedRowCount(), writer_->GetErrorMessages(), exceptionMessage);
        badFile_.WriteFailedLines(writer_->GetFailedRowsText(), writer_->GetFailedRowCount());
        return;
    }
    QList<QByteArray> lines;
    lines.reserve(failed.size());
    for (const FailedRow& f : failed) {
        const int row = f.row - rowBase_;
        const qint64 at = rowRecords_.empty() ? -1 : qint64(row) - rowRecords_.front().row;
        if (at < 0 || at >= qint64(rowRecords_.size())) {
            RecordError(1, QStringLiteral("Write Data Error, at row ") + QString::number(f.row), f.reason);
            continue;
        }
        const PendingRecord& r = rowRecords_[size_t(at)];
        const qint64 start = at == 0 ? linesStart_ : rowRecords_[size_t(at - 1)].lineEnd;
        RecordError(1, QStringLiteral("Write Data Error, at: ") + QStringLiteral(" Row ") + QString::number(r.record),
                    f.reason);
        lines << pendingLines_.mid(start - linesBase_, r.lineEnd - start);
    }
    badFile_.WriteLines(lines);
}

void GridDataConverter::checkBadFile() {
    if (badFile_.LostRecords == 0)
        return;
    // The other batches of the same send: their rejects are lost too.
    reportHeldFailures();
    // A rejected record must end up somewhere: the item cannot go on once the bad file fails.
    // The rows already waiting for their batch still go to the table; their rejects are lost too.
    const qint64 at = CurrentIndex();
    if (writer_->IsBatchMode()) {
        try {
            writer_->Flush();
        } catch (const pg::ConnectionLost& e) {
            Log::Global().Error(e.message());
        } catch (const std::exception&) {
            Status.ErrorCount += writer_->GetFailedRowCount();
            badFile_.LostRecords += writer_->GetFailedRowCount();
            for (QString next; writer_->NextFailure(&next);) {
                Status.ErrorCount += writer_->GetFailedRowCount();
                badFile_.LostRecords += writer_->GetFailedRowCount();
            }
        }
    }
    const QString msg =
        QStringLiteral("%1 rejected records could not be saved to the bad file %2: %3. The bad file keeps the "
                       "rejected records written before them, the table the records stored up to record %4; "
                       "the records after record %4 were not loaded.")
            .arg(badFile_.LostRecords)
            .arg(badFile_.FileName, Trim(badFile_.LostReason))
            .arg(at);
    RecordStageFailure(msg);
    throw Error(msg);
}

void GridDataConverter::AfterLoop() {
    if (!writer_->IsBatchMode())
        return;
    try {
        writer_->Flush();
    } catch (const pg::ConnectionLost& e) {
        connectionLost(e);
    } catch (const WriteStopped& e) {
        writeStopped(e.FirstRow(), e.Rows());
    } catch (const TargetUnusable& e) {
        RecordStageFailure(e.message());
        throw Error(e.message());
    } catch (const std::exception& e) {
        writeError(ErrorText(e));
    }
    AfterConvertSome(true);
}

void GridDataConverter::EndConvert() {
    try {
        if (!nTo1() || item_->Dest->IsLastItem) {
            debug(QStringLiteral("TGridDataConverter.EndConvert DataWriter.AfterWork"));
            workStarted_ = false;
            // A stopped run, or a folder run one of whose files failed, did not end well.
            if (StopRequested() || (nTo1() && runFailed_))
                cancelWork();
            else
                writer_->AfterWork();
        }
        debug(QStringLiteral("TGridDataConverter.EndConvert Done"));
    } catch (const pg::ConnectionLost& e) {
        try {
            connectionLost(e);
        } catch (const Error& lost) {
            finishError_ = lost.message();
        }
        return;
    } catch (const std::exception& e) {
        const QString msg = ErrorText(e);
        RecordStageFailure(msg);
        finishError_ = msg;
        return;
    }
    if (badFile_.HasBadRecords) {
        Status.LastError = QStringLiteral("On record index ") + QString::number(CurrentIndex()) + QStringLiteral(", ") +
                           QStringLiteral("Please see the Bad File: ") + badFile_.FileName + u'.';
        Status.Error();
        Log::Global().Error(Status.LastError);
    }
    // What the source left out or lacked is told before the item's result.
    SourceCutShort = SourceIncomplete(*reader_, StopRequested());
    SourceNotes = SourceEndNotes(*reader_, StopRequested());
    // A source read one at a time learns its count at its end.
    if (Status.Total < 0 && reader_->TotalRows() >= 0)
        Status.Total = reader_->TotalRows();
    IterativeConverter::EndConvert();
}

void GridDataConverter::cancelWork() {
    // A lost connection has said so already.
    if (!writer_->CancelWork() || RolledBack)
        return;
    // Nothing of the run stayed in the target; the run's log says so.
    RolledBack = true;
    Status.Converted = 0;
    Status.LastError = QStringLiteral("Nothing of this run was stored (") + writer_->Describe() +
                       QStringLiteral("): the target keeps the rows it had before.");
    Status.Error();
    Log::Global().Info(Status.LastError);
}

qint64 GridDataConverter::StoredRecords() const {
    if (RolledBack || !writer_)
        return 0;
    const int stored = writer_->StoredRows();
    return stored < 0 ? Status.Converted : std::max(0, stored - storedBase_);
}

void GridDataConverter::Finish() {
    badFile_.Finish();
    if (reader_) {
        // The reader has logged why. One that reads its file record by record reads the rest to
        // know, unless the user stopped the run (which ends it in part anyway).
        SourceCutShort = SourceIncomplete(*reader_, StopRequested());
        reader_->Close();
    }
}

bool GridDataConverter::ShouldSkip() { return reader_->TotalRows() == 0 && Context().Settings.NotCreateEmptyExportFile; }

bool GridDataConverter::IsRowCountUnknown() { return reader_->RowCountUnknown(); }

void GridDataConverter::CalcTotalRows() {
    Status.Total = reader_->TotalRows();
    Status.SourceFraction = -1;
    debug(QStringLiteral("CalcTotalRows: ") + QString::number(Status.Total));
}

qint64 GridDataConverter::CurrentIndex() { return reader_ ? reader_->RowNo() : 0; }

} // namespace lorvane

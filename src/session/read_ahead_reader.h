#pragma once

#include "source/data_reader.h"

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace lorvane {

// Reads the inner reader's records on a thread of its own while the record loop converts and
// sends the ones before: between Begin and End the loop sees, record by record, exactly what the
// inner reader would have shown it (values, row numbers and descriptions, and the errors its steps
// raise, rethrown where the loop made the call), at most Capacity records behind the reader. The
// values are read once, by FilteredValue; Value gives the same texts.
// Outside Begin and End every call goes straight to the inner reader, which only the reading
// thread touches in between.
class ReadAheadReader final : public FilterDataReader {
    LORVANE_RTTI_CLASS(TReadAheadReader)
public:
    explicit ReadAheadReader(DataReader* inner, int capacity = kDefaultCapacity);
    ~ReadAheadReader() override;

    static constexpr int kDefaultCapacity = 512;
    // Records read ahead by a run: LORVANE_READ_AHEAD (0 turns the thread off), else the default.
    static int RunCapacity();

    // Starts reading ahead from the inner reader's current record.
    void Begin();
    // Stops the reading thread and waits for it. The loop's view stays on the record it stands on;
    // the inner reader may stand further on.
    void End();
    bool Active() const { return active_; }

    int RowNo() const override;
    QString RowDescription() const override;
    bool HasNext() const override;
    void Next() override;
    QString Value(int index) const override;
    QString FilteredValue(int index) const override;
    double ReadFraction() const override;
    bool RowIncomplete() const override;
    int TotalRows() const override;
    bool RowCountUnknown() const override;
    void GotoIndex(int rowNo) override;
    void Close() override;

private:
    // One position of the inner reader, as the loop asks about it.
    struct Record {
        bool hasNext = false;
        std::exception_ptr hasNextError; // raised by HasNext
        std::exception_ptr nextError;    // raised by the Next that led here
        int rowNo = 0;
        QString description;
        bool incomplete = false;
        double fraction = -1;
        QStringList filtered;
        // The first column whose value raised, and what (the later ones were not read).
        int failedColumn = -1;
        std::exception_ptr valueError;
        bool last = false; // no record follows: the reader ended or the loop's window did
    };

    void read();
    Record snapshot(std::exception_ptr nextError);
    const Record& current() const;
    void take();

    int capacity_;
    int columns_ = 0;
    bool countUnknown_ = false;
    int total_ = 0;
    bool active_ = false;
    bool hasCurrent_ = false;
    Record current_;
    std::vector<Record> batch_; // taken from the queue, served from front to back
    size_t batchAt_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<Record>> queue_;
    bool done_ = false;  // the reading thread has pushed its last record
    bool abort_ = false; // End asks the reading thread to stop
    std::thread thread_;
};

} // namespace lorvane

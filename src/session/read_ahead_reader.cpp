#include "session/read_ahead_reader.h"

#include <QByteArray>
#include <algorithm>

namespace lorvane {

namespace {

// Records change hands in groups: one lock and one wake-up per group, not per record.
constexpr size_t kGroup = 64;

} // namespace

ReadAheadReader::ReadAheadReader(DataReader* inner, int capacity)
    : FilterDataReader(inner), capacity_(std::max(capacity, int(kGroup))) {}

ReadAheadReader::~ReadAheadReader() { End(); }

int ReadAheadReader::RunCapacity() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("LORVANE_READ_AHEAD", &ok);
    return ok && n >= 0 ? n : kDefaultCapacity;
}

void ReadAheadReader::Begin() {
    End();
    columns_ = Inner->ColumnCount();
    countUnknown_ = Inner->RowCountUnknown();
    total_ = Inner->TotalRows();
    hasCurrent_ = false;
    current_ = Record();
    batch_.clear();
    batchAt_ = 0;
    queue_.clear();
    done_ = false;
    abort_ = false;
    active_ = true;
    thread_ = std::thread([this] { read(); });
}

void ReadAheadReader::End() {
    if (!active_)
        return;
    {
        const std::lock_guard lock(mutex_);
        abort_ = true;
    }
    changed_.notify_all();
    thread_.join();
    // A loop that ended before its first question still stands on the first record.
    if (!hasCurrent_ && (batchAt_ < batch_.size() || !queue_.empty()))
        take();
    active_ = false;
    queue_.clear();
    batch_.clear();
    batchAt_ = 0;
}

ReadAheadReader::Record ReadAheadReader::snapshot(std::exception_ptr nextError) {
    Record r;
    r.nextError = std::move(nextError);
    // In the order the loop asks: the fraction right after Next, then whether a record is there.
    r.fraction = Inner->ReadFraction();
    r.rowNo = Inner->RowNo();
    r.description = Inner->RowDescription();
    try {
        r.hasNext = Inner->HasNext();
    } catch (...) {
        r.hasNextError = std::current_exception();
        r.last = true;
        return r;
    }
    // The loop stops on a row past a known count without reading it.
    if (!r.hasNext || (!countUnknown_ && r.rowNo > total_)) {
        r.last = true;
        return r;
    }
    r.filtered.reserve(columns_);
    for (int i = 0; i < columns_; ++i) {
        try {
            r.filtered << Inner->FilteredValue(i);
        } catch (...) {
            r.failedColumn = i;
            r.valueError = std::current_exception();
            break;
        }
    }
    r.incomplete = Inner->RowIncomplete();
    return r;
}

void ReadAheadReader::read() {
    std::exception_ptr nextError;
    std::vector<Record> group;
    group.reserve(kGroup);
    const size_t groups = std::max<size_t>(1, size_t(capacity_) / kGroup);
    for (;;) {
        Record r;
        try {
            r = snapshot(std::move(nextError));
        } catch (...) {
            // A question the loop would have asked raised: the loop meets it at its next HasNext.
            r = Record();
            r.hasNextError = std::current_exception();
            r.last = true;
        }
        nextError = nullptr;
        const bool last = r.last;
        group.push_back(std::move(r));
        if (last || group.size() >= kGroup) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return abort_ || queue_.size() < groups; });
            if (abort_)
                return;
            queue_.push_back(std::move(group));
            group = std::vector<Record>();
            group.reserve(kGroup);
            done_ = last;
            lock.unlock();
            changed_.notify_all();
        }
        if (last)
            return;
        {
            const std::lock_guard lock(mutex_);
            if (abort_)
                return;
        }
        try {
            Inner->Next();
        } catch (...) {
            nextError = std::current_exception();
        }
    }
}

void ReadAheadReader::take() {
    if (batchAt_ >= batch_.size()) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty() || !active_ || abort_; });
        if (queue_.empty())
            return;
        batch_ = std::move(queue_.front());
        queue_.pop_front();
        batchAt_ = 0;
        lock.unlock();
        changed_.notify_all();
    }
    current_ = std::move(batch_[batchAt_++]);
    hasCurrent_ = true;
}

const ReadAheadReader::Record& ReadAheadReader::current() const {
    if (!hasCurrent_)
        const_cast<ReadAheadReader*>(this)->take();
    return current_;
}

int ReadAheadReader::RowNo() const {
    if (!active_ && !hasCurrent_)
        return Inner->RowNo();
    return current().rowNo;
}

QString ReadAheadReader::RowDescription() const {
    if (!active_ && !hasCurrent_)
        return Inner->RowDescription();
    return current().description;
}

bool ReadAheadReader::HasNext() const {
    if (!active_ && !hasCurrent_)
        return Inner->HasNext();
    const Record& r = current();
    if (r.hasNextError)
        std::rethrow_exception(r.hasNextError);
    return r.hasNext;
}

void ReadAheadReader::Next() {
    if (!active_ && !hasCurrent_) {
        Inner->Next();
        return;
    }
    current();
    if (current_.last || !active_) {
        // Nothing follows in the loop's view.
        current_.hasNext = false;
        current_.filtered.clear();
        return;
    }
    take();
    if (current_.nextError)
        std::rethrow_exception(current_.nextError);
}

QString ReadAheadReader::FilteredValue(int index) const {
    if (!active_ && !hasCurrent_)
        return Inner->FilteredValue(index);
    const Record& r = current();
    if (r.failedColumn >= 0 && index >= r.failedColumn)
        std::rethrow_exception(r.valueError);
    return r.filtered.value(index);
}

QString ReadAheadReader::Value(int index) const {
    if (!active_ && !hasCurrent_)
        return Inner->Value(index);
    // A reader's values are its filtered values (no reader filters them): reading each twice
    // would cost the reading thread a sixth of its time.
    const Record& r = current();
    return r.failedColumn >= 0 && index >= r.failedColumn ? QString() : r.filtered.value(index);
}

double ReadAheadReader::ReadFraction() const {
    if (!active_ && !hasCurrent_)
        return Inner->ReadFraction();
    return current().fraction;
}

bool ReadAheadReader::RowIncomplete() const {
    if (!active_ && !hasCurrent_)
        return Inner->RowIncomplete();
    return current().incomplete;
}

int ReadAheadReader::TotalRows() const { return active_ ? total_ : Inner->TotalRows(); }

bool ReadAheadReader::RowCountUnknown() const { return active_ ? countUnknown_ : Inner->RowCountUnknown(); }

void ReadAheadReader::GotoIndex(int rowNo) {
    End();
    hasCurrent_ = false;
    Inner->GotoIndex(rowNo);
}

void ReadAheadReader::Close() {
    End();
    hasCurrent_ = false;
    current_ = Record();
    Inner->Close();
}

} // namespace lorvane

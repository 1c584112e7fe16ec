#pragma once

#include "source/data_reader.h"

#include <algorithm>
#include <climits>

namespace lorvane {

// A window of the inner reader's rows: inner row StartRow becomes row 1, at most MaxRows rows.
// The window's end is enforced by the record loop's stop at RowNo > TotalRows.
class PartRowDataReader final : public FilterDataReader {
    LORVANE_RTTI_CLASS(TPartRowDataReader)
public:
    // Tells the inner reader that no row past the window is wanted.
    PartRowDataReader(DataReader* inner, int startRow, int maxRows)
        : FilterDataReader(inner), StartRow(startRow), MaxRows(maxRows) {
        if (maxRows > 0 && startRow > 0)
            inner->SetRowLimit(int(std::min<qint64>(qint64(startRow) - 1 + maxRows, INT_MAX)));
    }

    int TotalRows() const override;
    void GotoIndex(int rowNo) override { Inner->GotoIndex(rowNo + StartRow - 1); }
    int RowNo() const override { return Inner->RowNo() - StartRow + 1; }
    // An empty window has nothing to deliver, whatever the inner reader still holds; nor has a
    // window whose inner cursor stands outside it.
    bool HasNext() const override;

    int StartRow;
    int MaxRows;
};

} // namespace lorvane

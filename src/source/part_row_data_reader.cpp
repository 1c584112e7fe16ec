#include "source/part_row_data_reader.h"

#include <algorithm>

namespace lorvane {

int PartRowDataReader::TotalRows() const {
    const int inner = Inner->TotalRows();
    if (inner < 0)
        return MaxRows <= 0 ? 0 : -1; // the inner count is not known yet
    const int available = inner - StartRow + 1;
    return std::max(0, std::min(available, MaxRows));
}

bool PartRowDataReader::HasNext() const {
    const int total = TotalRows();
    const int row = RowNo();
    if (total < 0)
        return row >= 1 && row <= MaxRows && Inner->HasNext();
    return total > 0 && row >= 1 && row <= total && Inner->HasNext();
}

} // namespace lorvane

#pragma once

#include "knx/CodeTable.h"

namespace tarvo {
namespace knx {

/// The five texts of one datapoint type, in the order the Datapoint constructor takes them.
struct DatapointTypeRow
{
    const char* id;
    const char* number;
    const char* name;
    const char* text;
    const char* sizeInBit;
};

/// The constant table behind DatapointTypes and DatapointFactory: one row per datapoint
/// type, the row's position being the type's index.
class DatapointTypeTable
{
public:
    DatapointTypeTable() = delete;

    /// All rows in index order.
    static CodeSpan<DatapointTypeRow> rows();

    /// The row at index, or nullptr outside the table.
    static const DatapointTypeRow* find(int index);
};

} // namespace knx
} // namespace tarvo

#include "knx/DatapointTypes.h"

#include "knx/DatapointTypeTable.h"
#include "utility/Lasting.h"

#include <iterator>
#include <string_view>
#include <unordered_map>

namespace tarvo {
namespace knx {

namespace {

// Build-time checks of the indices against the table: one row per type, and each named
// main-type index at the row of its main type.
static_assert(std::size(DatapointTypeTable::Rows) == DatapointTypes::Count, "one row per datapoint type");

struct MainTypeIndex
{
    int index;
    std::string_view id;
};

constexpr MainTypeIndex kMainTypeIndices[] = {
    {DatapointTypes::Dpt1, "DPT-1"},   {DatapointTypes::Dpt2, "DPT-2"},   {DatapointTypes::Dpt3, "DPT-3"},
    {DatapointTypes::Dpt4, "DPT-4"},   {DatapointTypes::Dpt5, "DPT-5"},   {DatapointTypes::Dpt6, "DPT-6"},
    {DatapointTypes::Dpt7, "DPT-7"},   {DatapointTypes::Dpt8, "DPT-8"},   {DatapointTypes::Dpt9, "DPT-9"},
    {DatapointTypes::Dpt10, "DPT-10"}, {DatapointTypes::Dpt11, "DPT-11"}, {DatapointTypes::Dpt12, "DPT-12"},
    {DatapointTypes::Dpt13, "DPT-13"}, {DatapointTypes::Dpt14, "DPT-14"}, {DatapointTypes::Dpt15, "DPT-15"},
    {DatapointTypes::Dpt16, "DPT-16"},
};

constexpr bool mainTypeIndicesMatch()
{
    for (const MainTypeIndex& entry : kMainTypeIndices)
        if (entry.index < 0 || entry.index >= DatapointTypes::Count
            || DatapointTypeTable::Rows[entry.index].id != entry.id)
            return false;
    return true;
}

static_assert(mainTypeIndicesMatch(), "a named main-type index does not point at its row");

/// The table's identifiers, indexed once on first use; the views point at the table's literals.
const std::unordered_map<std::string_view, int>& indexById()
{
    static const auto& index = utility::lastingValue([] {
        std::unordered_map<std::string_view, int> byId;
        int position = 0;
        for (const DatapointTypeRow& row : DatapointTypeTable::rows())
            byId.emplace(row.id, position++);
        return byId;
    }());
    return index;
}

} // namespace

int DatapointTypes::getTypeFromId(const std::string& id)
{
    const auto& index = indexById();
    auto it = index.find(std::string_view(id));
    return it == index.end() ? Dpt1 : it->second;
}

} // namespace knx
} // namespace tarvo

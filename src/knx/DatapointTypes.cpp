#include "knx/DatapointTypes.h"

#include "knx/DatapointTypeTable.h"

#include <string_view>
#include <unordered_map>

namespace tarvo {
namespace knx {

namespace {

/// The table's identifiers, indexed once on first use; the views point at the table's literals.
const std::unordered_map<std::string_view, int>& indexById()
{
    static const std::unordered_map<std::string_view, int> index = [] {
        std::unordered_map<std::string_view, int> byId;
        int position = 0;
        for (const DatapointTypeRow& row : DatapointTypeTable::rows())
            byId.emplace(row.id, position++);
        return byId;
    }();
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

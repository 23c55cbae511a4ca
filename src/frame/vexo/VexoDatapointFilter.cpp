/*
 * Names a filter code through a constant table lookup; 3 and above have no row and give the
 * fallback text.
 */
#include "frame/vexo/VexoDatapointFilter.h"

#include "knx/CodeTable.h"

namespace tarvo::frame::vexo {

namespace {

constexpr knx::CodeName Filters[] = {{0, "GetAll"}, {1, "GetValid"}, {2, "GetUpdated"}};
TARVO_KNX_ASCENDING_TABLE(Filters);

} // namespace

std::string VexoDatapointFilter::getDescription(unsigned char filter)
{
    return knx::CodeTable::text(Filters, filter, "Unknown");
}

} // namespace tarvo::frame::vexo

/*
 * Gives the text for an error code by a lookup in one constant table, falling back to a fixed
 * text.
 */
#include "frame/vexo/VexoErrorCode.h"

#include "knx/CodeTable.h"

namespace tarvo::frame::vexo {

namespace {

constexpr knx::CodeName ErrorCodes[] = {
    {0, "No Error"},
    {1, "Internal Error"},
    {2, "No Item Found"},
    {3, "Buffer is too small"},
    {4, "Item is not writable"},
    {5, "Service is not supported"},
    {6, "Bad service parameter"},
    {7, "Wrong datapoint ID"},
    {8, "Bad datapoint command"},
    {9, "Bad length of datapoint value"},
    {10, "Message inconsistent"},
    {11, "Object server is busy"},
    {12, "Item is not readable"},
    {13, "Application not running"},
};
TARVO_KNX_ASCENDING_TABLE(ErrorCodes);

} // namespace

// Code 0 has a row of its own, so success reads "No Error" and not the fallback; 14 is the first
// code past the table.
std::string VexoErrorCode::getDescription(unsigned int code)
{
    return knx::CodeTable::text(ErrorCodes, code, "<unknown>");
}

} // namespace tarvo::frame::vexo

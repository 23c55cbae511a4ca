/*
 * Maps the value type numbers 0 to 14 to size texts through one constant table.
 */
#include "frame/vexo/VexoValueType.h"

#include "knx/CodeTable.h"

namespace tarvo::frame::vexo {

namespace {

// Up to type 6 the bit count is the type plus one; from 7 on the texts are listed sizes with gaps,
// as 10 is 4 bytes but 11 is 6.
constexpr knx::CodeName ValueTypes[] = {
    {0, "1 bit"},   {1, "2 bit"},   {2, "3 bit"},   {3, "4 bit"},    {4, "5 bit"},
    {5, "6 bit"},   {6, "7 bit"},   {7, "1 byte"},  {8, "2 bytes"},  {9, "3 bytes"},
    {10, "4 bytes"}, {11, "6 bytes"}, {12, "8 bytes"}, {13, "10 bytes"}, {14, "14 bytes"},
};
TARVO_KNX_ASCENDING_TABLE(ValueTypes);

} // namespace

std::string VexoValueType::getDescription(unsigned int type)
{
    return knx::CodeTable::text(ValueTypes, type, "<unknown>");
}

} // namespace tarvo::frame::vexo

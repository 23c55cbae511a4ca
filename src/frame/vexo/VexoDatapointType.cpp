/*
 * Translates a one-octet type code into a display text and a KNX main number, both taken from the
 * same table row, so the two answers cannot drift apart.
 */
#include "frame/vexo/VexoDatapointType.h"

#include "knx/CodeTable.h"

namespace tarvo::frame::vexo {

namespace {

constexpr unsigned int NoKnxDpt = 0xFFFFFFFF;

struct DatapointTypeRow
{
    unsigned int code;
    const char* text;
    unsigned int knxDpt;
};

// The code is not the KNX number: the two part ways after 19, where code 32 stands for DPT 20 and
// code 33 for DPT 232. Rows stay in ascending code order.
constexpr DatapointTypeRow DatapointTypes[] = {
    {0, "<disabled>", 0},
    {1, "DPT 01 - Binary", 1},
    {2, "DPT 02 - Binary Controlled", 2},
    {3, "DPT 03 - Controlled", 3},
    {4, "DPT 04 - Character", 4},
    {5, "DPT 05 - 8-Bit Unsigned Value", 5},
    {6, "DPT 06 - Signed Relative Value", 601},
    {7, "DPT 07 - 2-Octet Unsigned Value", 7},
    {8, "DPT 08 - 2-Octet Signed Value", 8},
    {9, "DPT 09 - 2-Octet Float Value", 9},
    {10, "DPT 10 - Time", 10},
    {11, "DPT 11 - Date", 11},
    {12, "DPT 12 - 4-Octet Unsigned Value", 12},
    {13, "DPT 13 - 4-Octet Signed Value", 13},
    {14, "DPT 14 - 4-Octet Float Value", 14},
    {15, "DPT 15 - Access", 15},
    {16, "DPT 16 - String", 16},
    {17, "DPT 17 - Scene Number", 17},
    {18, "DPT 18 - Scene Control", 18},
    {19, "DPT 19 - Date & Time", 19},
    {32, "DPT 20 - 8-Bit Enum", 20},
    {33, "DPT 232 - 3-Octet RGB Value", 232},
    {34, "DPT 251 - 6-Octet RGBW Value", 251},
    {255, "DPT Unknown", NoKnxDpt},
};
TARVO_KNX_ASCENDING_TABLE(DatapointTypes);

const DatapointTypeRow* find(unsigned int code)
{
    return knx::CodeTable::find(knx::CodeSpan<DatapointTypeRow>(DatapointTypes), code);
}

} // namespace

std::string VexoDatapointType::getDescription(unsigned int code)
{
    const DatapointTypeRow* row = find(code);
    return row != nullptr ? std::string(row->text) : std::string("<unknown>");
}

// A disabled datapoint (code 0) gives 0, not NoKnxDpt. Code 255 and a code without a row give the
// same number; only getDescription tells them apart.
unsigned int VexoDatapointType::getKnxDpt(unsigned int code)
{
    const DatapointTypeRow* row = find(code);
    return row != nullptr ? row->knxDpt : NoKnxDpt;
}

} // namespace tarvo::frame::vexo

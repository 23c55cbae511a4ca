/*
 * Answers questions about Vexo sub services from one constant table of codes, names and frame
 * sizes. The validity check and the name lookup both go through findVexoSubServiceType, and the
 * code list walks the same rows, so a new row reaches them all.
 */
#include "frame/vexo/VexoSubServiceTypes.h"

#include "knx/CodeTable.h"

namespace tarvo::frame::vexo {

namespace {

// Zero is free to mean "no exact size", since every frame has at least its 6-octet head.
constexpr std::size_t OrMore = 0;

// Sizes include the head: 7 is the head plus one data octet, 14 the head plus eight. A code listed
// here need not have a decoder; 0x01 is valid, yet decodeVexoSubService writes nothing for it.
constexpr VexoSubServiceType SubServices[] = {
    {0x01, "GetServerItem.req", 6},
    {0x02, "SetServerItem.req", OrMore},
    {0x03, "GetDatapointDescription.req", 6},
    {0x04, "GetDescriptionString.req", 6},
    {0x05, "GetDatapointValue.req", 7},
    {0x06, "SetDatapointValue.req", OrMore},
    {0x07, "GetParameterByte.req", 6},
    {0x08, "SetParameterByte.req", 7},
    {0x09, "GetDatapointHistoryState.req", 6},
    {0x0A, "GetDatapointHistory.req", 14},
    {0x0B, "GetTimer.req", 6},
    {0x0C, "SetTimer.req", OrMore},
    {0x0D, "GetProperty.req", 12},
    {0x81, "GetServerItem.res", OrMore},
    {0x82, "SetServerItem.res", 7},
    {0x83, "GetDatapointDescription.res", OrMore},
    {0x84, "GetDescriptionString.res", OrMore},
    {0x85, "GetDatapointValue.res", OrMore},
    {0x86, "SetDatapointValue.res", 7},
    {0x87, "GetParameterByte.res", OrMore},
    {0x88, "SetParameterByte.res", 7},
    {0x89, "GetDatapointHistoryState.res", OrMore},
    {0x8A, "GetDatapointHistory.res", OrMore},
    {0x8B, "GetTimer.res", OrMore},
    {0x8C, "SetTimer.res", OrMore},
    {0x8D, "GetProperty.res", OrMore},
    {0xC1, "DatapointValue.ind", OrMore},
    {0xC2, "ServerItem.ind", OrMore},
};
TARVO_KNX_ASCENDING_TABLE(SubServices);

constexpr const char* Unknown = "Unknown Vexo Service";

} // namespace

const VexoSubServiceType* findVexoSubServiceType(unsigned int code)
{
    // The result points into the static table, so callers must not free it.
    return knx::CodeTable::find(knx::CodeSpan<VexoSubServiceType>(SubServices), code);
}

// The code is not cut to 8 bits, so 0x0101 does not pass as 0x01.
bool isValidSubServiceType(unsigned short code)
{
    return findVexoSubServiceType(code) != nullptr;
}

std::string getVexoSubServiceTypeDescription(std::uint8_t code)
{
    const VexoSubServiceType* type = findVexoSubServiceType(code);
    return type != nullptr ? std::string(type->name) : Unknown;
}

std::vector<std::uint8_t> getVexoSubServiceTypes()
{
    std::vector<std::uint8_t> codes;
    codes.reserve(std::size(SubServices));
    for (const VexoSubServiceType& type : SubServices)
        codes.push_back(static_cast<std::uint8_t>(type.code));
    return codes;
}

} // namespace tarvo::frame::vexo

/*
 * Looks up where a device with a given mask version keeps its individual address and its address
 * table length. Each of the two public methods hands its own sorted table to locate(), which
 * returns the address found or throws. The tables are separate because a mask can have one
 * location and not the other.
 */
#include "knx/MemoryAddress.h"

#include "knx/CodeTable.h"

#include <Poco/Exception.h>

namespace tarvo {
namespace knx {

namespace {

struct Location
{
    unsigned int code; // mask version
    int address;
};

// In both families the length octet lies directly below the individual address: 0x0116 and 0x0117,
// or 0x4000 and 0x4001.
constexpr int kBcuIndividualAddress = 0x0117;
constexpr int kSystem7IndividualAddress = 0x4001;
constexpr int kBcuAddressTableLength = 0x0116;
constexpr int kSystem7AddressTableLength = 0x4000;

constexpr Location kIndividualAddress[] = {
    {0x0010, kBcuIndividualAddress}, {0x0011, kBcuIndividualAddress}, {0x0012, kBcuIndividualAddress},
    {0x0013, kBcuIndividualAddress}, {0x0020, kBcuIndividualAddress}, {0x0021, kBcuIndividualAddress},
    {0x0025, kBcuIndividualAddress}, {0x0310, kBcuIndividualAddress}, {0x0700, kSystem7IndividualAddress},
    {0x0701, kSystem7IndividualAddress}, {0x0705, kSystem7IndividualAddress}, {0x1011, kBcuIndividualAddress},
    {0x1012, kBcuIndividualAddress}, {0x1013, kBcuIndividualAddress}, {0x1310, kBcuIndividualAddress},
    {0x2010, kBcuIndividualAddress}, {0x2300, kBcuIndividualAddress}, {0x2310, kBcuIndividualAddress},
    {0x2705, kSystem7IndividualAddress}, {0x5705, kSystem7IndividualAddress},
};
TARVO_KNX_ASCENDING_TABLE(kIndividualAddress);

// Not every mask of the table above is here: 0x0700 has an individual address at 0x4001 but makes
// the length lookup throw.
constexpr Location kAddressTableLength[] = {
    {0x0010, kBcuAddressTableLength}, {0x0011, kBcuAddressTableLength}, {0x0012, kBcuAddressTableLength},
    {0x0013, kBcuAddressTableLength}, {0x0020, kBcuAddressTableLength}, {0x0021, kBcuAddressTableLength},
    {0x0025, kBcuAddressTableLength}, {0x0310, kBcuAddressTableLength}, {0x0701, kSystem7AddressTableLength},
    {0x1012, kBcuAddressTableLength}, {0x1013, kBcuAddressTableLength}, {0x1310, kBcuAddressTableLength},
    {0x2310, kBcuAddressTableLength},
};
TARVO_KNX_ASCENDING_TABLE(kAddressTableLength);

// The text in what only completes the exception message. Throwing keeps a missing entry from being
// taken for a real address, as no return value is reserved for failure.
int locate(CodeSpan<Location> table, unsigned int maskVersion, const char* what)
{
    const Location* entry = CodeTable::find(table, maskVersion);
    if (entry == nullptr)
        throw Poco::Exception(std::string("Memory address of ") + what + ": Unsupported mask version", 0);
    return entry->address;
}

} // namespace

int MemoryAddress::getIndividualAddress(unsigned int maskVersion)
{
    return locate(kIndividualAddress, maskVersion, "individual address");
}

int MemoryAddress::getAddressTableLength(unsigned int maskVersion)
{
    return locate(kAddressTableLength, maskVersion, "address table length");
}

} // namespace knx
} // namespace tarvo

/*
 * Answers questions about a KNX mask version from one sorted constant table. Texts and the
 * table-based feature tests go through column(), which finds the row by the whole mask value and
 * reads one field, or returns the caller's fallback. The medium type and the two domain address
 * tests work on the bits of the mask instead, so they also answer for masks without a row. There
 * is no mutable state, and calls may come in any order.
 */
#include "knx/MaskVersion.h"

#include "knx/CodeTable.h"

namespace tarvo {
namespace knx {

namespace {

constexpr unsigned int kProtected = 0xFFFF;

// The code is the lookup key. A new field must be filled in for every row, since a value left out
// at the end of a row silently becomes zero or false.
struct MaskRow
{
    unsigned int code;
    const char* description;
    const char* shortDescription;
    bool errorFlags; // also the address-table length
    int progMode;
    bool authorization;
    bool verifyMode;
};

constexpr bool Y = true;
constexpr bool N = false;

// Each row answers for itself: 0x0700 supports verify mode, while 0x0701 with the same texts does
// not.
constexpr MaskRow kMasks[] = {
    {0x0010, "Twisted Pair BCU 1.0", "TP BCU 1.0", Y, 2, N, N},
    {0x0011, "Twisted Pair BCU 1.1", "TP BCU 1.1", Y, 2, N, N},
    {0x0012, "Twisted Pair BCU 1.2", "TP BCU 1.2", Y, 2, N, N},
    {0x0013, "Twisted Pair BCU 1.3", "TP BCU 1.3", Y, 2, N, N},
    {0x0020, "Twisted Pair BCU 2.0", "TP BCU 2.0", Y, 2, Y, Y},
    {0x0021, "Twisted Pair BCU 2.1", "TP BCU 2.1", Y, 2, Y, Y},
    {0x0025, "Twisted Pair BCU 2.5", "TP BCU 2.5", Y, 2, Y, Y},
    {0x0310, "Twisted Pair USB Interface v1", "TP USB v1", Y, 0, N, N},
    {0x0311, "Twisted Pair USB Interface v2", "TP USB v2", N, 0, N, N},
    {0x0700, "Twisted Pair System 7", "TP System 7", N, 2, Y, Y},
    {0x0701, "Twisted Pair System 7", "TP System 7", N, 2, Y, N},
    {0x0705, "Twisted Pair System 7", "TP System 7", N, 2, Y, Y},
    {0x07B0, "Twisted Pair System B", "TP System B", N, 1, Y, Y},
    {0x0900, "Twisted Pair Coupler", "TP Cpl.", N, 2, N, N},
    {0x0910, "Twisted Pair Coupler 1.0", "TP Cpl. 1.0", N, 2, N, N},
    {0x0911, "Twisted Pair Coupler 1.1", "TP Cpl. 1.1", N, 2, N, N},
    {0x0912, "Twisted Pair Coupler 1.2", "TP Cpl. 1.2", N, 0, N, N},
    {0x091A, "Twisted Pair IP Router", "IP Router", N, 0, Y, Y},
    {0x1011, "Powerline BCU 1.1", "PL BCU 1.1", N, 2, N, N},
    {0x1012, "Powerline BCU 1.2", "PL BCU 1.2", Y, 2, N, N},
    {0x1013, "Powerline BCU 1.3", "PL BCU 1.3", Y, 2, N, N},
    {0x1310, "Powerline USB Interface v1", "PL USB v1", Y, 0, N, N},
    {0x1311, "Powerline USB Interface v2", "PL USB v2", N, 0, N, N},
    {0x17B0, "Powerline System B", "PL System B", N, 1, Y, Y},
    {0x1900, "Powerline <-> Twisted Pair Media Coupler", "PL <-> TP Cpl.", N, 2, Y, N},
    {0x2010, "RF Bi directional", "RF Bi", N, 2, N, N},
    {0x20F0, "Unknown", "Unknown", N, 0, N, N},
    {0x2300, "RF", "RF", N, 2, N, N},
    {0x2310, "RF USB Interface v1", "RF USB v1", Y, 0, N, N},
    {0x2311, "RF USB Interface v2", "RF USB v2", N, 0, N, N},
    {0x2705, "RF System 7", "RF System 7", N, 2, Y, Y},
    {0x27B0, "RF System B", "RF System B", N, 1, Y, Y},
    {0x2910, "RF Coupler 1.0", "RF Cpl. 1.0", N, 2, N, N},
    {0x2920, "RF Coupler 2.0", "RF Cpl. 2.0", N, 1, Y, N},
    {0x5705, "IP System 7", "IP System 7", N, 2, Y, Y},
    {0x57B0, "IP System B", "IP System B", N, 1, Y, Y},
    {kProtected, "Protected", "Protected", N, 0, N, N},
};
TARVO_KNX_ASCENDING_TABLE(kMasks);
// Adding or removing a row means changing this count too, or the build fails.
static_assert(sizeof(kMasks) / sizeof(kMasks[0]) == 37, "37 known masks");

// Codes 0 to 5 are values of the top four mask bits. The last row matches because getMediumType()
// passes 0xFFFF through whole.
constexpr CodeName kMedia[] = {
    {0, "TP 1"}, {1, "PL 110"}, {2, "RF"}, {3, "TP 0"}, {4, "PL 132"}, {5, "IP"}, {kProtected, "Protected"},
};
TARVO_KNX_ASCENDING_TABLE(kMedia);

constexpr unsigned int kMediumPl110 = 1;
constexpr unsigned int kMediumRf = 2;

const MaskRow* findMask(unsigned int mask)
{
    return CodeTable::find(CodeSpan<MaskRow>(kMasks), mask);
}

// The answer of one column for a known mask, or the unknown-mask answer.
template <typename T>
T column(unsigned int mask, T MaskRow::*field, T unknown)
{
    // T is deduced from both the field and the fallback, so their types must agree: an int field
    // needs an int fallback.
    const MaskRow* row = findMask(mask);
    return row != nullptr ? row->*field : unknown;
}

} // namespace

std::string MaskVersion::getDescription(unsigned int mask)
{
    return column(mask, &MaskRow::description, "Unknown");
}

std::string MaskVersion::getShortDescription(unsigned int mask)
{
    return column(mask, &MaskRow::shortDescription, "Unknown");
}

void MaskVersion::getMaskVersions(std::map<unsigned int, std::string>& masks)
{
    // The map is not cleared first, so entries under other keys stay.
    for (const MaskRow& row : kMasks)
        masks[row.code] = row.shortDescription;
}

unsigned int MaskVersion::getMediumType(unsigned int mask)
{
    // 0x27B0 >> 12 gives 2, which is RF. Without the special case 0xFFFF would give 15, which has
    // no row in kMedia and would read "Unknown" instead of "Protected".
    return mask == kProtected ? kProtected : (mask >> 12) & 0xFu;
}

std::string MaskVersion::getMediumTypeString(unsigned int mediumType)
{
    return CodeTable::text(kMedia, mediumType, "Unknown");
}

bool MaskVersion::isRfDomainAddressSupported(unsigned int mask)
{
    // Any mask with 2 in bits 15 to 12 passes, even one without a row in kMasks.
    return getMediumType(mask) == kMediumRf;
}

bool MaskVersion::isPlDomainAddressSupported(unsigned int mask)
{
    return getMediumType(mask) == kMediumPl110;
}

bool MaskVersion::isErrorFlagSupported(unsigned int mask)
{
    return column(mask, &MaskRow::errorFlags, false);
}

bool MaskVersion::isAddressTableLengthSupported(unsigned int mask)
{
    // Both features share one column, so changing errorFlags in a row changes this answer as well.
    return isErrorFlagSupported(mask);
}

int MaskVersion::getProgModeRealisationType(unsigned int mask)
{
    // The fallback 0 is also stored for known masks such as 0x0310, so 0 does not show that a mask
    // is unknown.
    return column(mask, &MaskRow::progMode, 0);
}

bool MaskVersion::isAuthorizationSupported(unsigned int mask)
{
    return column(mask, &MaskRow::authorization, false);
}

bool MaskVersion::isVerifyModeSupported(unsigned int mask)
{
    return column(mask, &MaskRow::verifyMode, false);
}

} // namespace knx
} // namespace tarvo

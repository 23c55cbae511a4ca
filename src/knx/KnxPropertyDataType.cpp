/*
 * Maps a property data type code to a long name, a short name or an element size. Codes 0x11 to
 * 0x24 are computed from a number range; the others come from one table. An unnamed code gives the
 * caller's default text, or -1 as a size.
 */
#include "knx/KnxPropertyDataType.h"

#include "knx/CodeTable.h"

namespace tarvo {
namespace knx {

namespace {

// Stands for variable-length types and for codes with no row alike, so a size has to be tested for
// -1 before it is used in arithmetic.
constexpr int kVariable = -1;

struct DataType
{
    unsigned int code;
    const char* description;
    const char* shortDescription;
    int size;
};

// Has no rows for 0x11 to 0x24, which the generic ranges below supply.
constexpr DataType kTypes[] = {
    {0x00, "PDT_CONTROL", "Ctrl", 1},
    {0x01, "PDT_CHAR", "Char", 1},
    {0x02, "PDT_UNSIGNED_CHAR", "UChar", 1},
    {0x03, "PDT_INT", "Int", 2},
    {0x04, "PDT_UNSIGNED_INT", "UInt", 2},
    {0x05, "PDT_KNX_FLOAT", "KnxFloat", 2},
    {0x06, "PDT_DATE", "Date", 3},
    {0x07, "PDT_TIME", "Time", 3},
    {0x08, "PDT_LONG", "Long", 4},
    {0x09, "PDT_UNSIGNED_LONG", "ULong", 4},
    {0x0A, "PDT_FLOAT ", "Float", 4},
    {0x0B, "PDT_DOUBLE", "Double", 8},
    {0x0C, "PDT_CHAR_BLOCK", "CharBlock", 10},
    {0x0D, "PDT_POLL_GROUP_SETTINGS", "PollGrpSett", 3},
    {0x0E, "PDT_SHORT_CHAR_BLOCK", "ShortCharBlock", 5},
    {0x0F, "PDT_DATE_TIME", "DateTime", 8},
    {0x10, "PDT_VARIABLE_LENGTH", "VarLen", kVariable},
    {0x25, "PDT_REFERENCE", "Ref", 10},
    {0x2F, "PDT_UTF_8", "Utf8", kVariable},
    {0x30, "PDT_VERSION", "Ver", 2},
    {0x31, "PDT_ALARM_INFO", "Alarm", 6},
    {0x32, "PDT_BINARY_INFORMATION", "BinInfo", 1},
    {0x33, "PDT_BITSET8", "BS8", 1},
    {0x34, "PDT_BITSET16", "BS16", 2},
    {0x35, "PDT_ENUM8", "Enum8", 1},
    {0x36, "PDT_SCALING", "Scal", 1},
    {0x3C, "PDT_NE_VL", "NeVl", kVariable},
    {0x3D, "PDT_NE_FL", "NeFl", kVariable},
    {0x3E, "PDT_FUNCTION", "Func", kVariable},
};
TARVO_KNX_ASCENDING_TABLE(kTypes);

// PDT_GENERIC_01 to PDT_GENERIC_20: the number is also the element size in octets.
constexpr NumberedNames kGenericLong{0x11, 0x24, "PDT_GENERIC_", 2, 0x10};
// Same range and offset as the long form, so both names carry the same number: 0x1A less 0x10 is
// 10, giving PDT_GENERIC_10 and Gen10.
constexpr NumberedNames kGenericShort{0x11, 0x24, "Gen", 2, 0x10};

const DataType* findType(unsigned int type)
{
    return CodeTable::find(CodeSpan<DataType>(kTypes), type);
}

// The member pointer picks the column to return, so both name forms share one lookup: 0x05 gives
// PDT_KNX_FLOAT or KnxFloat.
std::string textOf(unsigned int type, const NumberedNames& generic, const char* DataType::*text,
                   const std::string& defaultText)
{
    if (generic.contains(type))
        return generic.nameOf(type);
    const DataType* entry = findType(type);
    return entry != nullptr ? std::string(entry->*text) : defaultText;
}

} // namespace

std::string KnxPropertyDataType::getDescription(unsigned int type, const std::string& defaultText)
{
    return textOf(type, kGenericLong, &DataType::description, defaultText);
}

std::string KnxPropertyDataType::getShortDescription(unsigned int type, const std::string& defaultText)
{
    return textOf(type, kGenericShort, &DataType::shortDescription, defaultText);
}

int KnxPropertyDataType::getSize(unsigned int type)
{
    // The generic number is the size itself: 0x24 less 0x10 gives 20 octets. Either range would
    // do, as only the prefix differs.
    if (kGenericLong.contains(type))
        return static_cast<int>(kGenericLong.numberOf(type));
    const DataType* entry = findType(type);
    return entry != nullptr ? entry->size : kVariable;
}

} // namespace knx
} // namespace tarvo

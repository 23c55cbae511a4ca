#pragma once

#include "tarvo_export.h"

#include <string>

namespace tarvo {
namespace knx {

/// The index of a datapoint type in the library's table of KNX datapoint types.
///
/// The table holds 375 types, 54 main types and 321 subtypes, in ascending main number, each
/// main type followed by its subtypes in ascending subnumber; "DPT-1" has the index 0.
class TARVO_EXPORT DatapointTypes
{
public:
    DatapointTypes() = delete;

    /// The number of types; the valid indices are 0 to Count - 1.
    static constexpr int Count = 375;

    /// Indices of the main types "DPT-1" to "DPT-16", whose codecs build their datapoint by index.
    static constexpr int Dpt1 = 0;
    static constexpr int Dpt2 = 25;
    static constexpr int Dpt3 = 38;
    static constexpr int Dpt4 = 41;
    static constexpr int Dpt5 = 44;
    static constexpr int Dpt6 = 52;
    static constexpr int Dpt7 = 56;
    static constexpr int Dpt8 = 69;
    static constexpr int Dpt9 = 80;
    static constexpr int Dpt10 = 103;
    static constexpr int Dpt11 = 105;
    static constexpr int Dpt12 = 107;
    static constexpr int Dpt13 = 114;
    static constexpr int Dpt14 = 127;
    static constexpr int Dpt15 = 210;
    static constexpr int Dpt16 = 212;

    /// The index of the type whose identifier is exactly id (case, blanks and leading zeros
    /// count), or 0, the index of "DPT-1", for any other text. Never throws.
    static int getTypeFromId(const std::string& id);
};

} // namespace knx
} // namespace tarvo

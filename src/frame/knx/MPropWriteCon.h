/*
 * Binds message code 0xF5 to the shared property header.
 */
#pragma once

#include "frame/knx/MPropFrame.h"

namespace tarvo::frame::knx {

/// M_PropWrite.con.
class MPropWriteCon final : public MPropView<MPropWriteCon, 0xF5>
{
public:
    // HeaderFields ends at the start index, so neither Data nor Error is described here.
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("MPropWriteCon", "knx", ApciForm::None, 0, HeaderSize, HeaderFields, Defaults);

    using ElementRangeAccess::ElementRangeAccess;
};

} // namespace tarvo::frame::knx

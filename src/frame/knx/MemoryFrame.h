#pragma once

#include "frame/knx/NumberAddressFrame.h"

namespace tarvo::frame::knx {

/// A 6-bit count beside the short APCI in octet 1, the address in octets 2-3, the data from octet 4.
inline constexpr NumberAddressLayout MemoryLayout{bits("number", 1, 5, 6), u16("address", 2), tail("data", 4)};

/// The memory read, response and write.
template <class Derived>
class MemoryFrame : public NumberAddressFrame<Derived, MemoryLayout>
{
public:
    using NumberAddressFrame<Derived, MemoryLayout>::NumberAddressFrame;
};

} // namespace tarvo::frame::knx

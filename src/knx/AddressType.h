#pragma once

namespace tarvo {
namespace knx {

/// The destination address type of a telegram: 0 individual, 1 group.
class AddressType
{
public:
    AddressType() = delete;

    static constexpr int Individual = 0;
    static constexpr int Group = 1;

    /// 1 for the APCIs that go to group addresses, 0 otherwise. Pass the APCI without the
    /// data bits of a short APCI: the lookup is exact.
    static int getDefaultAddressType(unsigned short apci);
};

} // namespace knx
} // namespace tarvo

#pragma once

#include "knx/AbstractObjectLinkFunction.h"

namespace tarvo {
namespace knx {

/// Write object link: flags (send bit 0, delete bit 1, address-extension type bit 2), a
/// reserved byte, serial number, group address and group object index.
class WriteObjectLink_Function : public AbstractObjectLinkFunction
{
public:
    WriteObjectLink_Function();
    ~WriteObjectLink_Function() override;

    using AbstractObjectLinkFunction::isAddressExtensionTypeFlagSet;
    using AbstractObjectLinkFunction::isSendFlagSet;
    using AbstractObjectLinkFunction::setAddressExtensionTypeFlag;
    using AbstractObjectLinkFunction::setSendFlag;

    void setDeleteFlag(bool set) { setFlagBit(DeleteFlagBit, set); }
    bool isDeleteFlagSet() const { return isFlagBitSet(DeleteFlagBit); }

private:
    static constexpr int DeleteFlagBit = 1;

    ByteFormatter reserved_;
};

} // namespace knx
} // namespace tarvo

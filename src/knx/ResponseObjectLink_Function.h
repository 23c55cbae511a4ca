#pragma once

#include "knx/AbstractObjectLinkFunction.h"

namespace tarvo {
namespace knx {

/// Response object link: flags (send bit 0, address-extension type bit 1), serial number,
/// group address and group object index.
class ResponseObjectLink_Function : public AbstractObjectLinkFunction
{
public:
    ResponseObjectLink_Function();
    ~ResponseObjectLink_Function() override;

    using AbstractObjectLinkFunction::isAddressExtensionTypeFlagSet;
    using AbstractObjectLinkFunction::isSendFlagSet;
    using AbstractObjectLinkFunction::setAddressExtensionTypeFlag;
    using AbstractObjectLinkFunction::setSendFlag;
};

} // namespace knx
} // namespace tarvo

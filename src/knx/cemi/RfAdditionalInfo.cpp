#include "knx/cemi/RfAdditionalInfo.h"

#include "knx/Buffer.h"
#include "knx/cemi/Frame.h"

#include <exception>

namespace tarvo {
namespace knx {
namespace cemi {

RfAdditionalInfo::RfAdditionalInfo()
{
    addFormatter(&typeId_);
    addFormatter(&length_);
    addFormatter(&rfInfo_);
    addFormatter(&address_);
    addFormatter(&lfn_);
}

RfAdditionalInfo::~RfAdditionalInfo() = default;

bool RfAdditionalInfo::isValid() const
{
    return typeId_.get() == TypeId && length_.get() == ItemLength;
}

void RfAdditionalInfo::setDefaults()
{
    typeId_.set(TypeId);
    length_.set(ItemLength);
}

void RfAdditionalInfo::setAddress(const std::vector<std::uint8_t>& address)
{
    address_.set(SixByteArray(address));
}

std::vector<std::uint8_t> RfAdditionalInfo::getAddress() const
{
    return address_.get().toVector();
}

void extractRfAddress(const Frame& frame, std::vector<std::uint8_t>& address)
{
    if (!frame.isSystemBroadcast())
        return;
    try
    {
        // Read in place from the frame's bytes: the view is only read from.
        const std::vector<std::uint8_t>& info = frame.getAdditionalInfoBuffer();
        Buffer view(const_cast<std::uint8_t*>(info.data()), info.size());
        RfAdditionalInfo item;
        item.read(view);
        if (item.isValid())
            address = item.getAddress();
    }
    catch (const std::exception&)
    {
        // A block too short for the RF item carries no domain address.
    }
}

} // namespace cemi
} // namespace knx
} // namespace tarvo

/*
 * Renews the NPDU length from the children before each write, and reads the stored length to tell
 * where a group value travels.
 */
#include "knx/AbstractFrame.h"

namespace tarvo {
namespace knx {

namespace {

constexpr std::uint16_t GroupValueResponse = 0x040;
constexpr std::uint16_t GroupValueWrite = 0x080;

} // namespace

AbstractFrame::AbstractFrame() = default;

AbstractFrame::~AbstractFrame() = default;

void AbstractFrame::setDefaults()
{
    src_.set(0);
    dest_.set(0);
    tpciApci_.setDefaults();
}

bool AbstractFrame::canHaveDataByte() const
{
    return isDataFrame() && tpciApci_.isShortApci();
}

bool AbstractFrame::isCompressedData() const
{
    if (!canHaveDataByte())
        return false;
    const std::uint16_t apci = getApci();
    if (apci != GroupValueWrite && apci != GroupValueResponse)
        return true;
    // Uses the stored length, which may be out of date until updateNpduLength() has run.
    return getNpduLength() == 1;
}

std::uint64_t AbstractFrame::computeNpduLength() const
{
    if (!isDataFrame() || children().empty())
        return 0;
    // Relies on the payload being appended last: a payload of 2 octets gives 3, an empty one 1.
    return children().back()->size() + 1;
}

void AbstractFrame::updateNpduLength()
{
    setNpduLength(static_cast<std::uint8_t>(computeNpduLength() & 0xFFu));
}

void AbstractFrame::prepareWrite()
{
    updateNpduLength();
}

} // namespace knx
} // namespace tarvo

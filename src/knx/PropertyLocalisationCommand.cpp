/*
 * Packs two flags and a channel number into one integer and takes them out again with the same
 * masks. The vector form serialises that integer, while the query functions expect the integer
 * itself, not the octets.
 */
#include "knx/PropertyLocalisationCommand.h"

#include "knx/ByteStream.h"

namespace tarvo {
namespace knx {

namespace {

constexpr unsigned int kPhysicalActionDisabled = 1u << 17;
constexpr unsigned int kStarted = 1u << 16;

} // namespace

unsigned int PropertyLocalisationCommand::build(bool physicalActionDisabled, bool started, unsigned short channel)
{
    // An unsigned short cannot reach bit 16, so no channel disturbs the flags: true, false and
    // channel 5 give 0x20005.
    return (physicalActionDisabled ? kPhysicalActionDisabled : 0u) | (started ? kStarted : 0u) | channel;
}

std::vector<unsigned char> PropertyLocalisationCommand::buildVector(bool physicalActionDisabled, bool started,
                                                                    unsigned short channel)
{
    // Three octets cover the 18 bits in use: 0x20005 becomes 02 00 05.
    std::vector<unsigned char> bytes(3);
    writeBigEndian(build(physicalActionDisabled, started, channel), bytes.data(), bytes.size());
    return bytes;
}

bool PropertyLocalisationCommand::isPhysicalActionDisabled(unsigned int value)
{
    return (value & kPhysicalActionDisabled) != 0;
}

bool PropertyLocalisationCommand::isStarted(unsigned int value)
{
    return (value & kStarted) != 0;
}

unsigned short PropertyLocalisationCommand::getChannelNumber(unsigned int value)
{
    return static_cast<unsigned short>(value & 0xFFFFu);
}

} // namespace knx
} // namespace tarvo

/*
 * Narrows a wait for a telegram to a given source and destination address. Both constructors turn
 * the two addresses into a validator for the base class, which does the waiting, and keep them
 * only for the getters.
 */
#include "services/TelegramWaitPolicy.h"

#include "knx/AbstractFrame.h"

namespace tarvo::services {

namespace {

std::function<bool()> byAddresses(knx::AbstractFrame& frame, unsigned int source, unsigned int destination)
{
    // The frame is captured by reference, so each call judges what the frame holds at that moment,
    // and the frame must outlive the validator. The addresses are copied.
    return [&frame, source, destination] {
        // Zero matches any address: with source 0x1105 and destination 0, a telegram from 0x1105
        // passes whatever its destination, and one from 0x1106 fails.
        return (source == 0 || frame.getSrcAddress() == source) &&
               (destination == 0 || frame.getDestAddress() == destination);
    };
}

} // namespace

TelegramWaitPolicy::TelegramWaitPolicy(Poco::Event& cancel, connector::Connector& connector,
                                       knx::AbstractFrame& frame, unsigned int source, unsigned int destination)
    : TelegramWaitPolicyWithValidFunc(cancel, connector, frame, byAddresses(frame, source, destination)),
      _source(source),
      _destination(destination)
{
}

// Applies the same address filter, but also hands the base the cancellation flag that goes with
// the event.
TelegramWaitPolicy::TelegramWaitPolicy(Poco::Event& cancel, const std::atomic<bool>& cancelRequested,
                                       connector::Connector& connector, knx::AbstractFrame& frame,
                                       unsigned int source, unsigned int destination)
    : TelegramWaitPolicyWithValidFunc(cancel, cancelRequested, connector, frame,
                                      byAddresses(frame, source, destination)),
      _source(source),
      _destination(destination)
{
}

unsigned int TelegramWaitPolicy::getSource() const
{
    return _source;
}

unsigned int TelegramWaitPolicy::getDestination() const
{
    return _destination;
}

} // namespace tarvo::services

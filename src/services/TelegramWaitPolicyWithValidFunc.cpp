/*
 * Performs one step of a wait for a telegram: receive for a bounded time, test the packet by
 * reading it into the frame, then look for a cancellation. The step is made to be repeated, an
 * empty result meaning that nothing suitable came this time. Each packet tested overwrites the
 * shared frame, so after an acceptance the frame holds the accepted telegram.
 */
#include "services/TelegramWaitPolicyWithValidFunc.h"

#include "connector/Connector.h"
#include "connector/Packet.h"
#include "knx/AbstractFrame.h"
#include "services/ServicesException.h"

#include <Poco/Event.h>
#include <Poco/Exception.h>

#include <algorithm>
#include <exception>

namespace tarvo::services {

TelegramWaitPolicyWithValidFunc::TelegramWaitPolicyWithValidFunc(Poco::Event& cancel, connector::Connector& connector,
                                                                 knx::AbstractFrame& frame,
                                                                 std::function<bool()> validator)
    : _cancel(cancel), _connector(connector), _frame(frame), _validator(std::move(validator))
{
}

TelegramWaitPolicyWithValidFunc::TelegramWaitPolicyWithValidFunc(Poco::Event& cancel,
                                                                 const std::atomic<bool>& cancelRequested,
                                                                 connector::Connector& connector,
                                                                 knx::AbstractFrame& frame,
                                                                 std::function<bool()> validator)
    : _cancel(cancel),
      _cancelRequested(&cancelRequested),
      _connector(connector),
      _frame(frame),
      _validator(std::move(validator))
{
}

bool TelegramWaitPolicyWithValidFunc::isValid(const std::vector<std::uint8_t>& bytes)
{
    try
    {
        // The read must come first: isValid() and the validator judge the frame's content, not the
        // bytes. A refused telegram has been read into the frame as well.
        _frame.read(bytes);
        return _frame.isValid() && (!_validator || _validator());
    }
    catch (const std::exception&)
    {
        // Poco::Exception is a std::exception: a telegram that cannot be read is not the one.
        return false;
    }
}

std::shared_ptr<connector::Packet> TelegramWaitPolicyWithValidFunc::operator()(unsigned long ms)
{
    std::shared_ptr<connector::Packet> accepted;
    try
    {
        // With ms = 250 the step waits at most 100 ms, with ms = 30 at most 30.
        const auto step = static_cast<long>(std::min(ms, CancelPollMilliseconds));
        auto packet = _connector.waitReceive(step);
        if (packet && isValid(packet->getBuffer()))
            accepted = std::move(packet);
    }
    catch (const Poco::TimeoutException&)
    {
        // Nothing arrived in this step.
    }
    // Reached after a timeout too, so silence on the line cannot delay a cancellation. A
    // cancellation outranks an accepted packet, which is then dropped by the throw. The null test
    // must precede load().
    if ((_cancelRequested == nullptr || _cancelRequested->load()) && _cancel.tryWait(0))
        throw OperationCancelledException();
    return accepted;
}

} // namespace tarvo::services

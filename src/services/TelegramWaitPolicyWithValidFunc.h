#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Poco {
class Event;
}

namespace tarvo::connector {
class Connector;
class Packet;
} // namespace tarvo::connector

namespace tarvo::knx {
class AbstractFrame;
}

namespace tarvo::services {

/// The acceptance rule of a service's wait for a telegram: a received telegram is read into
/// the frame and accepted when it is a valid telegram of the frame's kind and the validator
/// (which inspects the frame just read) agrees. One step of the wait, operator()(ms), also
/// watches the service port's cancel event, so that a cancellation ends the wait within
/// CancelPollMilliseconds whether or not telegrams arrive. Given the port's cancellation flag as
/// well, a step looks at the event only while the flag is set (the flag is set before the event
/// and cleared before it, and a look at an event is a system call). Nothing is owned: event,
/// flag, connector and frame must outlive the policy. Drive it with connector::waitPacketWithPolicy.
class TelegramWaitPolicyWithValidFunc
{
public:
    /// The longest a single step waits for a telegram before it looks at the cancel event.
    static constexpr unsigned long CancelPollMilliseconds = 100;

    TelegramWaitPolicyWithValidFunc(Poco::Event& cancel, connector::Connector& connector, knx::AbstractFrame& frame,
                                    std::function<bool()> validator);
    TelegramWaitPolicyWithValidFunc(Poco::Event& cancel, const std::atomic<bool>& cancelRequested,
                                    connector::Connector& connector, knx::AbstractFrame& frame,
                                    std::function<bool()> validator);

    /// True when the bytes read into the frame form a valid telegram of its kind that the
    /// validator accepts (an empty validator accepts all). Any failure, of the validator too,
    /// means not accepted.
    bool isValid(const std::vector<std::uint8_t>& bytes);

    /// Waits for the next telegram for at most min(ms, CancelPollMilliseconds): the packet when
    /// it is accepted, otherwise an empty pointer. Then, accepted or not, a cancellation of the
    /// port (the event is consumed) throws OperationCancelledException (8195).
    std::shared_ptr<connector::Packet> operator()(unsigned long ms);

private:
    Poco::Event& _cancel;
    /// Null: every step looks at the event.
    const std::atomic<bool>* _cancelRequested = nullptr;
    connector::Connector& _connector;
    knx::AbstractFrame& _frame;
    std::function<bool()> _validator;
};

} // namespace tarvo::services

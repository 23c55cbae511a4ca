#pragma once

#include "services/TelegramWaitPolicyWithValidFunc.h"

namespace tarvo::services {

/// The acceptance rule by addresses: a valid telegram of the frame's kind whose source is the
/// required source and whose destination is the required destination, where 0 accepts any
/// address. The steps and the cancellation are those of TelegramWaitPolicyWithValidFunc.
class TelegramWaitPolicy : public TelegramWaitPolicyWithValidFunc
{
public:
    TelegramWaitPolicy(Poco::Event& cancel, connector::Connector& connector, knx::AbstractFrame& frame,
                       unsigned int source, unsigned int destination);
    TelegramWaitPolicy(Poco::Event& cancel, const std::atomic<bool>& cancelRequested, connector::Connector& connector,
                       knx::AbstractFrame& frame, unsigned int source, unsigned int destination);

    unsigned int getSource() const;
    unsigned int getDestination() const;

private:
    unsigned int _source;
    unsigned int _destination;
};

} // namespace tarvo::services

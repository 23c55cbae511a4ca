#include "services/TelegramWaitPolicy.h"

#include "knx/AbstractFrame.h"

namespace tarvo::services {

TelegramWaitPolicy::TelegramWaitPolicy(Poco::Event& cancel, connector::Connector& connector,
                                       knx::AbstractFrame& frame, unsigned int source, unsigned int destination)
    : TelegramWaitPolicyWithValidFunc(cancel, connector, frame,
                                      [&frame, source, destination] {
                                          return (source == 0 || frame.getSrcAddress() == source) &&
                                                 (destination == 0 || frame.getDestAddress() == destination);
                                      }),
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

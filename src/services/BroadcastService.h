#pragma once

#include "services/Service.h"

namespace tarvo::services {

/// The base of the connectionless services that address every device at once: their telegrams
/// go to group address 0, as broadcast or, with "input.SystemBroadcast", as system broadcast.
/// Run on its own it does nothing.
class BroadcastService : public Service
{
public:
    static const std::string& ServiceTypeLabel;
    static const std::string& SystemBroadcast_In;

    TARVO_DECLARE_SERVICE_CONSTRUCTORS(BroadcastService);

    void setSystemBroadcast(bool on);
    bool isSystemBroadcast() const;
    bool isBroadcast() const;

    /// The base's preparation, then group address type, destination 0, the broadcast flag (0
    /// system broadcast, 1 broadcast), system priority.
    void setTelegramInputs(knx::cemi::Frame& frame) override;

private:
    void setProperties();
};

} // namespace tarvo::services

/*
 * Turns each confirmation wait into one template call: the telegram type says what is expected,
 * and a policy made from it and the connector steers the general packet wait.
 */
#include "access/ldm/LinkLayerManagement.h"

#include "access/core/KnxPacket.h"
#include "access/core/TelegramWaitPolicy.h"
#include "connector/WaitPacket.h"
#include "knx/BaseTelegramFormatter.h"
#include "knx/GenericTelegram.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/TelegramView.h"

namespace tarvo::access {

namespace {

using LDataCon = knx::GenericTelegram<knx::cemi::Frame, knx::cemi::LDataCon, true, true>;
using LRawCon = knx::GenericTelegram<knx::BaseTelegramFormatter, 0x2F, true, true>;

// The packet that ends the wait is discarded, so the caller learns that it came but not what it
// said; a time-out passes through as an exception.
template <typename Telegram>
void waitFor(connector::Connector& connector, unsigned long timeout)
{
    Telegram expected;
    TelegramWaitPolicy policy(connector, expected);
    connector::waitPacketWithPolicy<KnxPacket>(policy, timeout);
}

} // namespace

void LinkLayerManagement::wait_L_Data_Con(connector::Connector& connector, unsigned long timeout)
{
    waitFor<LDataCon>(connector, timeout);
}

void LinkLayerManagement::wait_L_Raw_Con(connector::Connector& connector, unsigned long timeout)
{
    waitFor<LRawCon>(connector, timeout);
}

} // namespace tarvo::access

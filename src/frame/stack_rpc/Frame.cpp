/*
 * Decides whether a stack-RPC packet is well formed, in a row of early returns from the header
 * fields to a table of body lengths per service. The first step that fails gives the result, so
 * the order settles which code a packet with several faults gets. Nothing is changed or kept
 * between calls.
 */
#include "frame/stack_rpc/Frame.h"

#include "frame/stack_rpc/AppControl.h"
#include "frame/stack_rpc/Authorize.h"
#include "frame/stack_rpc/BusConnStateRequest.h"
#include "frame/stack_rpc/BusConnStateResponse.h"
#include "frame/stack_rpc/ClearAddrFilter.h"
#include "frame/stack_rpc/KnxFrame.h"
#include "frame/stack_rpc/SetAddrFilter.h"
#include "frame/stack_rpc/ZdRpcPacket.h"

#include <algorithm>
#include <iterator>

namespace tarvo::frame::stack_rpc {

namespace {

/// The body lengths that one service takes: any, or one of up to two.
struct BodyLengthRule
{
    std::uint16_t service;
    bool anyLength;
    std::size_t count;
    // Only the first count entries hold. The unused ones are zero and must stay out of the search,
    // or 0 would pass as a length.
    std::uint16_t lengths[2];
};

/// The services of the protocol check; any other service is refused. An address filter of
/// body length 8216 needs 8228 octets, which the body-length check has made sure of.
constexpr BodyLengthRule BodyLengthRules[] = {
    {Authorize::ServiceCode, false, 1, {Authorize::DefaultBodyLength}},
    {SetAddrFilter::ServiceCode, false, 2, {0, SetAddrFilter::DefaultBodyLength}},
    {ClearAddrFilter::ServiceCode, false, 1, {ClearAddrFilter::DefaultBodyLength}},
    {KnxFrame::ServiceCode, true, 0, {}},
    {BusConnStateRequest::ServiceCode, false, 2,
     {BusConnStateRequest::DefaultBodyLength, BusConnStateResponse::DefaultBodyLength}},
    {AppControl::ServiceCode, true, 0, {}},
};

// One table row, keyed by the request's code, serves both lengths.
static_assert(BusConnStateRequest::ServiceCode == BusConnStateResponse::ServiceCode,
              "request and response of the bus connection state share one service");

} // namespace

int Frame::isValid(const ZdRpcPacket& packet)
{
    try
    {
        if (packet.getSize() < ZdRpcPacket::HeaderSize)
            return TooShort;
        if (packet.getPacketId() != ZdRpcPacket::Tag)
            return NotTheTag;
        if (packet.getVersion() != ZdRpcPacket::ProtocolVersion)
            return WrongVersion;
        const std::uint16_t bodyLength = packet.getBodyLength();
        // The first check keeps this difference from wrapping. Of 20 octets, 8 are left for the
        // body: a body length of 8 passes, 9 gives TooShort.
        if (packet.getSize() - ZdRpcPacket::HeaderSize < bodyLength)
            return TooShort;
        const std::uint16_t service = packet.getService();
        const BodyLengthRule* rule = std::find_if(std::begin(BodyLengthRules), std::end(BodyLengthRules),
                                                  [service](const BodyLengthRule& r) { return r.service == service; });
        if (rule == std::end(BodyLengthRules))
            return UnknownService;
        // The address filter takes 0 or 8216, so 100 is refused. With anyLength the list is not
        // searched.
        if (!rule->anyLength && std::find(rule->lengths, rule->lengths + rule->count, bodyLength) == rule->lengths + rule->count)
            return BodyLengthRefused;
        return Valid;
    }
    catch (...)
    {
        return CheckFailed;
    }
}

} // namespace tarvo::frame::stack_rpc

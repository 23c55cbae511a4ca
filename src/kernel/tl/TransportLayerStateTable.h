#pragma once

namespace tarvo::kernel::tl {

struct ActionContext;

/// The transport layer's state machine as data: 29 events by 4 states (Closed, OpenIdle,
/// OpenWait, Connecting, in the order of TransportLayerConnection::State). Each cell names the
/// action to run and the state that follows when the action returns normally.
class TransportLayerStateTable
{
public:
    /// The numbered events. The ones named Unused are never derived from a packet; their cells
    /// exist only to keep the numbering.
    enum Event : int
    {
        ConnectReceived = 0,
        Unused1 = 1,
        DisconnectReceived = 2,
        Unused3 = 3,
        DataReceivedExpected = 4,
        DataReceivedRepeated = 5,
        DataReceivedOther = 6,
        Unused7 = 7,
        AckReceivedMatching = 8,
        AckReceivedOther = 9,
        Unused10 = 10,
        NackReceivedOther = 11,
        NackReceivedMatching = 12,
        NackReceivedMatchingExhausted = 13,
        Unused14 = 14,
        DataRequest = 15,
        ConnectionTimeout = 16,
        AcknowledgeTimeout = 17,
        AcknowledgeTimeoutExhaustedAlive = 18,
        AcknowledgeTimeoutExhaustedSilent = 19,
        ConnectConfirmedPositive = 20,
        ConnectConfirmedNegative = 21,
        DisconnectConfirmed = 22,
        DataConfirmed = 23,
        AckConfirmed = 24,
        NackConfirmed = 25,
        ConnectRequest = 26,
        DisconnectRequest = 27,
        Unused28 = 28,
        NoEvent = -1
    };

    static constexpr int EventCount = 29;
    static constexpr int StateCount = 4;

    using Action = void (*)(ActionContext&);

    struct Cell
    {
        Action action;
        int next;
    };

    TransportLayerStateTable() = delete;

    /// The cell of an event (0 to 28) in a state (0 to 3); Poco::RangeException outside.
    static const Cell& cell(int event, int state);
};

} // namespace tarvo::kernel::tl

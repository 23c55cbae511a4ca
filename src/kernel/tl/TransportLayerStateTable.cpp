/*
 * Holds the transport layer's state machine as a constant two-dimensional array and hands out one
 * cell at a time. Each cell pairs an action with the state that follows it; nothing here runs an
 * action or stores a state, so both steps are left to whoever looks the cell up. The event number
 * is the row index and the state number the column index, so the rows, the columns and the two
 * enumerations must keep the same order.
 */
#include "kernel/tl/TransportLayerStateTable.h"

#include "kernel/tl/TransportLayerActions.h"
#include "kernel/tl/TransportLayerConnection.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

namespace tarvo::kernel::tl {

namespace {

using A = TransportLayerActions;
using Cell = TransportLayerStateTable::Cell;

// The next-state values used in the table below. Cell::next is a plain int and the same numbers
// select the columns, so these four must stay 0, 1, 2 and 3 in this order. If the State
// enumeration were reordered, the table would still compile, but its columns would no longer
// belong to the states they were written for.
constexpr int C = TransportLayerConnection::Closed;
constexpr int I = TransportLayerConnection::OpenIdle;
// Entered only from OpenIdle, by a data request (15). Events 12 and 17 repeat the data without
// leaving the state, and a matching T_ACK (8) leads back to OpenIdle. A further data request gets
// rejectPacket and stays here, so the table admits one data telegram at a time.
constexpr int W = TransportLayerConnection::OpenWait;
// Entered only from Closed, by a T_Connect request (26). The positive confirmation (20) is the one
// way on to OpenIdle; the other events either keep this state or end in Closed.
constexpr int K = TransportLayerConnection::Connecting;

// One row per event; the columns are Closed, OpenIdle, OpenWait, Connecting.
constexpr Cell kCells[TransportLayerStateTable::EventCount][TransportLayerStateTable::StateCount] = {
    /*  0 T_Connect received           */ {{A::connectFromSource, I}, {A::ignorePacket, I}, {A::ignorePacket, W}, {A::ignorePacket, K}},
    /*  1 never derived                */ {{A::connectFromSource, I}, {A::sendDisconnectIgnore, I}, {A::sendDisconnectIgnore, W}, {A::sendDisconnectIgnore, K}},
    /*  2 T_Disconnect received        */ {{A::ignorePacket, C}, {A::disconnectIndicationToUserIgnore, C}, {A::disconnectIndicationToUserIgnore, C}, {A::disconnectIndicationToUserIgnore, C}},
    /*  3 never derived                */ {{A::ignorePacket, C}, {A::ignorePacket, I}, {A::ignorePacket, W}, {A::ignorePacket, K}},
    /*  4 data received, expected      */ {{A::ignorePacket, C}, {A::acknowledgeDataConnected, I}, {A::acknowledgeDataConnected, W}, {A::closeConnectionDisconnected, C}},
    /*  5 data received, repeated      */ {{A::ignorePacket, C}, {A::sendAckRepeated, I}, {A::sendAckRepeated, W}, {A::sendAckRepeated, K}},
    /*  6 data received, other number  */ {{A::ignorePacket, C}, {A::sendNackSequenceError, I}, {A::sendNackSequenceError, W}, {A::closeConnectionDisconnected, C}},
    /*  7 never derived                */ {{A::ignorePacket, C}, {A::ignorePacket, I}, {A::ignorePacket, W}, {A::sendDisconnectIgnore, K}},
    /*  8 T_ACK received, matching     */ {{A::ignorePacket, C}, {A::ignorePacket, I}, {A::confirmDataConnected, I}, {A::closeConnectionDisconnected, C}},
    /*  9 T_ACK received, other number */ {{A::ignorePacket, C}, {A::ignorePacket, I}, {A::ignorePacket, W}, {A::closeConnectionDisconnected, C}},
    /* 10 never derived                */ {{A::ignorePacket, C}, {A::ignorePacket, I}, {A::ignorePacket, W}, {A::sendDisconnectIgnore, K}},
    /* 11 T_NACK received, other       */ {{A::ignorePacket, C}, {A::ignorePacket, I}, {A::ignorePacket, W}, {A::closeConnectionDisconnected, C}},
    /* 12 T_NACK matching, may repeat  */ {{A::ignorePacket, C}, {A::closeConnectionDisconnected, C}, {A::repeatDataConnected, W}, {A::closeConnectionDisconnected, C}},
    /* 13 T_NACK matching, exhausted   */ {{A::ignorePacket, C}, {A::closeConnectionDisconnected, C}, {A::closeConnectionDisconnected, C}, {A::closeConnectionDisconnected, C}},
    /* 14 never derived                */ {{A::ignorePacket, C}, {A::ignorePacket, I}, {A::ignorePacket, W}, {A::sendDisconnectIgnore, K}},
    /* 15 data request from the user   */ {{A::refuseDisconnected, C}, {A::sendDataConnected, W}, {A::rejectPacket, W}, {A::rejectPacket, K}},
    /* 16 connection time-out          */ {{A::ignorePacket, C}, {A::closeConnectionDisconnected, C}, {A::closeConnectionDisconnected, C}, {A::closeConnectionDisconnected, C}},
    /* 17 acknowledge time-out         */ {{A::ignorePacket, C}, {A::ignorePacket, I}, {A::repeatDataConnected, W}, {A::ignorePacket, K}},
    /* 18 ack time-out, exhausted, alive  */ {{A::ignorePacket, C}, {A::ignorePacket, I}, {A::closeConnectionDisconnected, C}, {A::ignorePacket, K}},
    /* 19 ack time-out, exhausted, silent */ {{A::ignorePacket, C}, {A::ignorePacket, I}, {A::closeConnectionNoResponse, C}, {A::ignorePacket, K}},
    /* 20 T_Connect confirmed          */ {{A::ignorePacket, C}, {A::ignorePacket, I}, {A::ignorePacket, W}, {A::doNothing, I}},
    /* 21 T_Connect confirm negative   */ {{A::ignorePacket, C}, {A::ignorePacket, I}, {A::ignorePacket, W}, {A::disconnectIndicationConfirmedIgnore, C}},
    /* 22 T_Disconnect confirmed       */ {{A::ignorePacket, C}, {A::ignorePacket, I}, {A::ignorePacket, W}, {A::ignorePacket, K}},
    /* 23 data confirmed               */ {{A::ignorePacket, C}, {A::ignorePacket, I}, {A::ignorePacket, W}, {A::ignorePacket, K}},
    /* 24 T_ACK confirmed              */ {{A::ignorePacket, C}, {A::ignorePacket, I}, {A::ignorePacket, W}, {A::ignorePacket, K}},
    /* 25 T_NACK confirmed             */ {{A::ignorePacket, C}, {A::ignorePacket, I}, {A::ignorePacket, W}, {A::ignorePacket, K}},
    /* 26 T_Connect request            */ {{A::connectToDestination, K}, {A::closeConnectionDisconnected, C}, {A::closeConnectionDisconnected, C}, {A::closeConnectionDisconnected, C}},
    /* 27 T_Disconnect request         */ {{A::disconnectConfirmToUserIgnore, C}, {A::disconnectConfirmToUser, C}, {A::disconnectConfirmToUser, C}, {A::disconnectConfirmToUser, C}},
    /* 28 never derived                */ {{A::connectFromSource, C}, {A::ignorePacket, I}, {A::ignorePacket, W}, {A::ignorePacket, K}},
};

} // namespace

// The reference points into the constant array, which lasts as long as the program, so a caller
// may keep it. For example, cell(15, 1) is sendDataConnected with OpenWait as the next state.
const TransportLayerStateTable::Cell& TransportLayerStateTable::cell(int event, int state)
{
    // An out-of-range index into a plain array is undefined behaviour, so both numbers are checked
    // before the lookup. NoEvent is -1 and therefore throws here: a caller has to sort it out
    // before asking for a cell.
    if (event < 0 || event >= EventCount || state < 0 || state >= StateCount)
        throw Poco::RangeException(fmt::format("No transport layer cell for event {} in state {}", event, state));
    return kCells[event][state];
}

} // namespace tarvo::kernel::tl

/*
 * Stamps a frame with the header fields of one transport-layer service. Each public builder passes
 * its service to apply(), which looks up a row of the table and calls the frame's setters,
 * skipping the fields marked Keep. A frame can thus be reused, but fields that are kept hold their
 * earlier values.
 */
#include "knx/TransportLayerPdu.h"

#include "knx/AbstractFrame.h"

#include <cstdint>

namespace tarvo {
namespace knx {

namespace {

// Lies outside the octet range, so it cannot be mistaken for a real value; the fields that may
// hold it are int for that reason.
constexpr int Keep = -1;

// What one transport-layer service sets; Keep leaves a field as it was.
struct PduShape
{
    std::uint8_t addressType;
    std::uint8_t dataControl;
    std::uint8_t numbered;
    int sequenceNumber;
    int controlData;
    bool clearDestination;
};

// The values index Shapes directly, so both lists must stay in the same order and grow together.
enum Service { Broadcast, Group, Individual, Connected, Connect, Disconnect, Ack, Nack };

constexpr PduShape Shapes[] = {
    /* Broadcast  */ {1, 0, 0, 0, Keep, true},
    /* Group      */ {1, 0, 0, 0, Keep, false},
    /* Individual */ {0, 0, 0, 0, Keep, false},
    /* Connected  */ {0, 0, 1, Keep, Keep, false},
    /* Connect    */ {0, 1, 0, Keep, 0, false},
    /* Disconnect */ {0, 1, 0, Keep, 1, false},
    /* Ack        */ {0, 1, 1, Keep, 2, false},
    /* Nack       */ {0, 1, 1, Keep, 3, false},
};

void apply(AbstractFrame& frame, Service service)
{
    const PduShape& shape = Shapes[service];
    frame.setAddressType(shape.addressType);
    frame.setTransportLayerFrameType(shape.dataControl);
    frame.setNumberedFlag(shape.numbered);
    if (shape.sequenceNumber != Keep)
        frame.setSequenceNumber(static_cast<std::uint8_t>(shape.sequenceNumber));
    // The data services keep these two bits because in a data frame they are the APCI's high bits.
    if (shape.controlData != Keep)
        frame.setTransportLayerControlData(static_cast<std::uint8_t>(shape.controlData));
    if (shape.clearDestination)
        frame.setDestAddress(0);
}

} // namespace

void create_T_Data_Broadcast_PDU(AbstractFrame& frame) { apply(frame, Broadcast); }
void create_T_Data_Group_PDU(AbstractFrame& frame) { apply(frame, Group); }
void create_T_Data_Individual_PDU(AbstractFrame& frame) { apply(frame, Individual); }
void create_T_Data_Connected_PDU(AbstractFrame& frame) { apply(frame, Connected); }
void create_T_Connect_PDU(AbstractFrame& frame) { apply(frame, Connect); }
void create_T_Disconnect_PDU(AbstractFrame& frame) { apply(frame, Disconnect); }
void create_T_ACK_PDU(AbstractFrame& frame) { apply(frame, Ack); }
void create_T_NACK_PDU(AbstractFrame& frame) { apply(frame, Nack); }

} // namespace knx
} // namespace tarvo

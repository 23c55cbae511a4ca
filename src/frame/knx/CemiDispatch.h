#pragma once

#include <cstdint>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::frame {
class Buffer;
}

namespace tarvo::frame::knx {

class Busmonitor;
class GenericMPropWithData;
class GenericMPropWithoutData;
class LPDU;
class MFuncPropCon;
class MFuncPropReq;
class Transport;

// Any cEMI message as octets, checked and decoded by the frame view its message code (octet 0)
// chooses. Each view is made over the caller's octets, without a copy, for the call's length.

/// Octet 0; OutOfBoundsException for an empty buffer.
std::uint8_t getMessageCode(const Buffer& buffer);

/// The frames' own isValid().
bool isValid(const LPDU& frame);
bool isValid(const Busmonitor& frame);
bool isValid(const Transport& frame);
/// At least 7 octets with message code 0xFB or 0xFC (M_PropRead.con, .req).
bool isValid(const GenericMPropWithoutData& frame);
/// At least 7 octets with message code 0xF5, 0xF6 or 0xF7 (M_PropWrite.con, .req, M_PropInfo.ind).
bool isValid(const GenericMPropWithData& frame);
/// At least 5 octets with message code 0xF8 or 0xF9 (M_FuncPropCommand.req, M_FuncPropStateRead.req).
bool isValid(const MFuncPropReq& frame);
/// At least 6 octets with message code 0xFA (the function-property confirmation).
bool isValid(const MFuncPropCon& frame);

/// The check of the view that the message code chooses; false for a code without one (M_Reset,
/// the Vexo codes 0xC0, 0xC1 and 0xF0, any unknown code), for a message shorter than its view
/// and for an empty buffer.
bool isValid(const Buffer& buffer);

/// A property message by its code: 0xFC as GenericMPropWithoutData, 0xF6 and 0xF7 as
/// GenericMPropWithData; a confirmation (0xFB with data, any other code without) with elements
/// as its positive view, without elements as GenericMPropNegative from 8 octets on, else (no
/// error octet) as its positive view. BufferTooSmallException below 7 octets.
void toPropertyCollection_MProp(utility::PropertyCollection& collection, const Buffer& buffer,
                                unsigned int messageCode);

/// The decoded form of the view that the message code chooses, then "frame.protocol": "knx", or
/// "vexo" for 0xF0 and "vexo.host_security" for 0xC0 and 0xC1 when more than one octet follows
/// the code (the frame then is no cEMI message and nothing else is written). A code without a
/// view writes "message_code" alone (0xC0 and 0xC1 alone write nothing). Nothing is caught: an
/// empty buffer throws OutOfBoundsException, and a view's exception leaves with the keys written
/// so far and no "frame.protocol".
void toPropertyCollection(utility::PropertyCollection& collection, const Buffer& buffer);

} // namespace tarvo::frame::knx

#include "frame/knx/CemiDispatch.h"

#include "frame/Buffer.h"
#include "frame/knx/Busmonitor.h"
#include "frame/knx/GenericMPropNegative.h"
#include "frame/knx/GenericMPropWithData.h"
#include "frame/knx/GenericMPropWithoutData.h"
#include "frame/knx/LPDU.h"
#include "frame/knx/MFuncPropCon.h"
#include "frame/knx/MFuncPropReq.h"
#include "frame/knx/Transport.h"
#include "utility/Lasting.h"
#include "utility/PropertyCollection.h"

#include <algorithm>
#include <string>
#include <type_traits>

namespace tarvo::frame::knx {

namespace {

const std::string& Knx = utility::lastingText("knx");

/// A view over the caller's octets, which it only reads.
template <class View>
View viewOver(const Buffer& buffer)
{
    return View(const_cast<std::uint8_t*>(buffer.getPointer()), buffer.getSize(), Buffer::Reference);
}

/// The least a view takes: its fixed size, where it has one.
template <class View>
constexpr std::size_t minimumOf()
{
    if constexpr (std::is_base_of_v<CemiMessage, View>)
        return 0;
    else
        return View::Descriptor.minSize;
}

template <class View>
void decode(utility::PropertyCollection& collection, const Buffer& buffer)
{
    viewOver<View>(buffer).toPropertyCollection(collection);
}

/// A property confirmation as the view of its code's positive answer, or, without elements and
/// with its error octet, as a negative answer.
template <class Positive>
void decodeConfirmation(utility::PropertyCollection& collection, const Buffer& buffer)
{
    const Positive positive = viewOver<Positive>(buffer);
    if (positive.getNrOfElem() == 0 && buffer.getSize() >= GenericMPropNegative::Descriptor.minSize)
        decode<GenericMPropNegative>(collection, buffer);
    else
        positive.toPropertyCollection(collection);
}

void messageCodeOnly(utility::PropertyCollection& collection, const Buffer& buffer)
{
    collection.setProperty("message_code", getMessageCode(buffer));
}

void nothing(utility::PropertyCollection&, const Buffer&) {}

using Decoder = void (*)(utility::PropertyCollection& collection, const Buffer& buffer);

/// The view that checks the messages of a code: its size and validity. One object per view, so
/// that a row names its view by its address and the view's free isValid finds its codes.
struct Checker
{
    bool (*check)(const Buffer& buffer);
};

template <class View>
bool check(const Buffer& buffer)
{
    return buffer.getSize() >= minimumOf<View>() && isValid(viewOver<View>(buffer));
}

template <class View>
constexpr Checker checkedBy{check<View>};

/// One message code, a row of the dispatch's one table: the view that checks it (none: never
/// valid), how toPropertyCollection decodes it, whether it is a property message (which
/// toPropertyCollection_MProp then decodes the same way), and, for a frame of another protocol
/// that shares the code, that protocol's name, which stands when more than the code's octet is
/// there.
struct Route
{
    std::uint8_t code;
    const Checker* checker;
    Decoder decode;
    bool property;
    const char* foreign;
};

/// A code that its view checks and decodes.
template <class View>
constexpr Route viewed(std::uint8_t code)
{
    return {code, &checkedBy<View>, decode<View>, false, nullptr};
}

/// A property message: checked by one view, decoded as `decoder` says (a confirmation may be
/// negative).
template <class Checked>
constexpr Route property(std::uint8_t code, Decoder decoder)
{
    return {code, &checkedBy<Checked>, decoder, true, nullptr};
}

/// A code that a frame of another protocol shares; never a valid cEMI message.
constexpr Route shared(std::uint8_t code, Decoder decoder, const char* protocol)
{
    return {code, nullptr, decoder, false, protocol};
}

using WithData = GenericMPropWithData;
using WithoutData = GenericMPropWithoutData;

constexpr Route Routes[] = {
    viewed<Busmonitor>(0x10),                                  // L_Raw.req
    viewed<LPDU>(0x11),                                        // L_Data.req
    viewed<LPDU>(0x29),                                        // L_Data.ind
    viewed<Busmonitor>(0x2B),                                  // L_Busmon.ind
    viewed<Busmonitor>(0x2D),                                  // L_Raw.ind
    viewed<LPDU>(0x2E),                                        // L_Data.con
    viewed<Busmonitor>(0x2F),                                  // L_Raw.con
    viewed<Transport>(0x41),                                   // T_Data_Connected.req
    viewed<Transport>(0x4A),                                   // T_Data_Individual.req
    viewed<Transport>(0x89),                                   // T_Data_Connected.ind
    viewed<Transport>(0x94),                                   // T_Data_Individual.ind
    shared(0xC0, nothing, "vexo.host_security"),               // host-security wrapper
    shared(0xC1, nothing, "vexo.host_security"),               // host-security failure
    shared(0xF0, messageCodeOnly, "vexo"),                     // M_Reset.ind, or a Vexo service frame
    property<WithData>(0xF5, decodeConfirmation<WithoutData>), // M_PropWrite.con
    property<WithData>(0xF6, decode<WithData>),                // M_PropWrite.req
    property<WithData>(0xF7, decode<WithData>),                // M_PropInfo.ind
    viewed<MFuncPropReq>(0xF8),                                // M_FuncPropCommand.req
    viewed<MFuncPropReq>(0xF9),                                // M_FuncPropStateRead.req
    viewed<MFuncPropCon>(0xFA),                                // function-property confirmation
    property<WithoutData>(0xFB, decodeConfirmation<WithData>), // M_PropRead.con
    property<WithoutData>(0xFC, decode<WithoutData>),          // M_PropRead.req
};

/// Any other code (M_Reset.req among them): no view, the code alone.
constexpr Route Unknown{0, nullptr, messageCodeOnly, false, nullptr};

/// A property message of a code without a row of its own reads like a write confirmation.
constexpr Decoder OtherPropertyMessage = decodeConfirmation<WithoutData>;

const Route& routeOf(unsigned int code)
{
    const Route* found =
        std::find_if(std::begin(Routes), std::end(Routes), [code](const Route& route) { return route.code == code; });
    return found == std::end(Routes) ? Unknown : *found;
}

/// The free check of a view: its fixed size, and a code whose row it checks.
template <class View>
bool checksAs(const View& frame)
{
    return frame.getSize() >= View::Descriptor.minSize && routeOf(frame.getMessageCode()).checker == &checkedBy<View>;
}

} // namespace

std::uint8_t getMessageCode(const Buffer& buffer)
{
    return buffer.get(0);
}

bool isValid(const LPDU& frame)
{
    return frame.isValid();
}

bool isValid(const Busmonitor& frame)
{
    return frame.isValid();
}

bool isValid(const Transport& frame)
{
    return frame.isValid();
}

bool isValid(const GenericMPropWithoutData& frame)
{
    return checksAs(frame);
}

bool isValid(const GenericMPropWithData& frame)
{
    return checksAs(frame);
}

bool isValid(const MFuncPropReq& frame)
{
    return checksAs(frame);
}

bool isValid(const MFuncPropCon& frame)
{
    return checksAs(frame);
}

bool isValid(const Buffer& buffer)
{
    if (buffer.getSize() == 0)
        return false;
    const Route& route = routeOf(getMessageCode(buffer));
    return route.checker != nullptr && route.checker->check(buffer);
}

void toPropertyCollection_MProp(utility::PropertyCollection& collection, const Buffer& buffer, unsigned int messageCode)
{
    const Route& route = routeOf(messageCode);
    (route.property ? route.decode : OtherPropertyMessage)(collection, buffer);
}

void toPropertyCollection(utility::PropertyCollection& collection, const Buffer& buffer)
{
    const Route& route = routeOf(getMessageCode(buffer));
    std::string protocol = Knx;
    if (route.foreign != nullptr && buffer.getSize() > 1)
        protocol = route.foreign;
    else
        route.decode(collection, buffer);
    collection.setProperty("frame.protocol", protocol);
}

} // namespace tarvo::frame::knx

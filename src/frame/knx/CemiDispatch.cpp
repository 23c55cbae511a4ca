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
#include "utility/PropertyCollection.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <type_traits>

namespace tarvo::frame::knx {

namespace {

const std::string Knx = "knx";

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
bool check(const Buffer& buffer)
{
    return buffer.getSize() >= minimumOf<View>() && isValid(viewOver<View>(buffer));
}

template <class View>
void decode(utility::PropertyCollection& collection, const Buffer& buffer)
{
    viewOver<View>(buffer).toPropertyCollection(collection);
}

void decodeMProp(utility::PropertyCollection& collection, const Buffer& buffer)
{
    toPropertyCollection_MProp(collection, buffer, getMessageCode(buffer));
}

void messageCodeOnly(utility::PropertyCollection& collection, const Buffer& buffer)
{
    collection.setProperty("message_code", getMessageCode(buffer));
}

void nothing(utility::PropertyCollection&, const Buffer&)
{
}

/// What the dispatch does with one message code. A frame of another protocol that shares the
/// code has `foreign` as its protocol name when more than the code's octet is there.
struct Route
{
    std::uint8_t code;
    bool (*check)(const Buffer& buffer);
    void (*decode)(utility::PropertyCollection& collection, const Buffer& buffer);
    const char* foreign;
};

constexpr Route Routes[] = {
    {0x10, check<Busmonitor>, decode<Busmonitor>, nullptr}, // L_Raw.req
    {0x11, check<LPDU>, decode<LPDU>, nullptr},             // L_Data.req
    {0x29, check<LPDU>, decode<LPDU>, nullptr},             // L_Data.ind
    {0x2B, check<Busmonitor>, decode<Busmonitor>, nullptr}, // L_Busmon.ind
    {0x2D, check<Busmonitor>, decode<Busmonitor>, nullptr}, // L_Raw.ind
    {0x2E, check<LPDU>, decode<LPDU>, nullptr},             // L_Data.con
    {0x2F, check<Busmonitor>, decode<Busmonitor>, nullptr}, // L_Raw.con
    {0x41, check<Transport>, decode<Transport>, nullptr},   // T_Data_Connected.req
    {0x4A, check<Transport>, decode<Transport>, nullptr},   // T_Data_Individual.req
    {0x89, check<Transport>, decode<Transport>, nullptr},   // T_Data_Connected.ind
    {0x94, check<Transport>, decode<Transport>, nullptr},   // T_Data_Individual.ind
    {0xC0, nullptr, nothing, "vexo.host_security"},        // host-security wrapper
    {0xC1, nullptr, nothing, "vexo.host_security"},        // host-security failure
    {0xF0, nullptr, messageCodeOnly, "vexo"},               // M_Reset.ind, or a Vexo service frame
    {0xF5, check<GenericMPropWithData>, decodeMProp, nullptr},    // M_PropWrite.con
    {0xF6, check<GenericMPropWithData>, decodeMProp, nullptr},    // M_PropWrite.req
    {0xF7, check<GenericMPropWithData>, decodeMProp, nullptr},    // M_PropInfo.ind
    {0xF8, check<MFuncPropReq>, decode<MFuncPropReq>, nullptr},   // M_FuncPropCommand.req
    {0xF9, check<MFuncPropReq>, decode<MFuncPropReq>, nullptr},   // M_FuncPropStateRead.req
    {0xFA, check<MFuncPropCon>, decode<MFuncPropCon>, nullptr},   // function-property confirmation
    {0xFB, check<GenericMPropWithoutData>, decodeMProp, nullptr}, // M_PropRead.con
    {0xFC, check<GenericMPropWithoutData>, decodeMProp, nullptr}, // M_PropRead.req
};

/// Any other code (M_Reset.req among them): no view, the code alone.
constexpr Route Unknown{0, nullptr, messageCodeOnly, nullptr};

const Route& routeOf(std::uint8_t code)
{
    const Route* found =
        std::find_if(std::begin(Routes), std::end(Routes), [code](const Route& route) { return route.code == code; });
    return found == std::end(Routes) ? Unknown : *found;
}

bool hasCode(std::uint8_t code, std::initializer_list<std::uint8_t> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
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
    return frame.getSize() >= GenericMPropWithoutData::Descriptor.minSize && hasCode(frame.getMessageCode(), {0xFB, 0xFC});
}

bool isValid(const GenericMPropWithData& frame)
{
    return frame.getSize() >= GenericMPropWithData::Descriptor.minSize
           && hasCode(frame.getMessageCode(), {0xF5, 0xF6, 0xF7});
}

bool isValid(const MFuncPropReq& frame)
{
    return frame.getSize() >= MFuncPropReq::Descriptor.minSize && hasCode(frame.getMessageCode(), {0xF8, 0xF9});
}

bool isValid(const MFuncPropCon& frame)
{
    return frame.getSize() >= MFuncPropCon::Descriptor.minSize && frame.getMessageCode() == 0xFA;
}

bool isValid(const Buffer& buffer)
{
    if (buffer.getSize() == 0)
        return false;
    const Route& route = routeOf(getMessageCode(buffer));
    return route.check != nullptr && route.check(buffer);
}

void toPropertyCollection_MProp(utility::PropertyCollection& collection, const Buffer& buffer, unsigned int messageCode)
{
    switch (messageCode)
    {
    case 0xFC:
        decode<GenericMPropWithoutData>(collection, buffer);
        break;
    case 0xF6:
    case 0xF7:
        decode<GenericMPropWithData>(collection, buffer);
        break;
    case 0xFB:
        decodeConfirmation<GenericMPropWithData>(collection, buffer);
        break;
    default:
        decodeConfirmation<GenericMPropWithoutData>(collection, buffer);
        break;
    }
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

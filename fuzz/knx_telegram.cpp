// The telegram model over arbitrary octets: cEMI, EMI1 and EMI2 telegrams (link frames, every
// application telegram, the local management messages) read, asked for every field and written
// again, and the conversions between the interface forms in both directions.
//
// Documented failures: Poco::Exception from a read, a write or a conversion; std::out_of_range
// from the conversion of a busmonitor indication shorter than 4 octets.

#include "FuzzInput.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "knx/GenericTelegram.h"
#include "knx/TelegramConverter.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/M_FuncPropReq.h"
#include "knx/cemi/M_FuncProp_Con.h"
#include "knx/cemi/M_Prop.h"
#include "knx/cemi/PC_Value.h"
#include "knx/emi1/Frame.h"
#include "knx/emi2/GenericTControlFrame.h"
#include "knx/emi2/GenericTDataFrame.h"

#include <Poco/Exception.h>

#include <functional>
#include <stdexcept>

using namespace tarvo::knx;

namespace {

// Every result is added in here. Being volatile, the write can't be optimised away, so the calls
// that feed it stay. The sum carries no meaning and may wrap, which is well defined for an
// unsigned type.
volatile std::uint64_t sink;

// Takes whatever type has these getters, so the cEMI and EMI1 overloads of touchFields below share
// one list. A getter added here must exist in both.
template <class T>
void touchLinkFields(const T& t)
{
    std::uint64_t s = t.getSrcAddress() + t.getDestAddress() + t.isIndividualAddress() + t.isBroadcastAddressed();
    s += t.getNpduLength() + t.getRepeatFlag() + t.getPriority() + t.getAcknowledgeRequestFlag() +
         t.getConfirmFlag() + t.getAddressType() + t.getHopCount();
    // The getters are asked without regard to what the frame is: getSequenceNumber also when
    // isNumbered is false, getDataByte also when canHaveDataByte is false. Plain addition, unlike
    // a logical operator, skips none of them. Each must therefore cope with any frame that read
    // accepted, or fail with a Poco::Exception, which the caller tolerates.
    s += t.getTpci() + t.getApci() + t.getDataByte() + t.getTransportLayerFrameType() + t.isControlFrame() +
         t.isDataFrame() + t.getNumberedFlag() + t.isNumbered() + t.isUnnumbered() + t.getSequenceNumber() +
         t.getTransportLayerControlData() + t.canHaveDataByte() + t.isCompressedData();
    sink = sink + s;
}

void touchFields(const cemi::Frame& t)
{
    touchLinkFields(t);
    sink = sink + t.getAdditionalInfoBuffer().size() + t.getAdditionalInfoLength() + t.getControl1() +
           t.getControl2() + t.getFrameTypeFlag() + t.isStandardFrame() + t.isExtendedFrame() +
           t.getSystemBroadcastFlag() + t.isSystemBroadcast() + t.isBroadcast() + t.getExtendedFrameFormat();
}

void touchFields(const emi1::Frame& t)
{
    touchLinkFields(t);
    sink = sink + t.getControl();
}

// Taken by telegrams that match neither frame overload, so that ReadAs compiles for every type of
// the list. Nothing is asked here, but such telegrams still go through size, isValid,
// getMessageCode, getData and write.
void touchFields(const BaseTelegramFormatter&) {}

/// Reads the octets as T; what it read is asked for and written again.
struct ReadAs
{
    // Only a reference: the vector must outlive the run. The entry point's local does, as the
    // temporary ReadAs is used up within one statement.
    const std::vector<std::uint8_t>& octets;

    template <class T>
    void operator()() const
    {
        // Constructed outside the tolerated part, so an exception from a default constructor is
        // not excused. Each type starts from a new object, and nothing read by one carries over to
        // the next.
        T telegram;
        // One tolerated block spans the whole sequence: when read throws a Poco::Exception, the
        // fields are not asked and nothing is written. Other exception types are not tolerated.
        tarvo::fuzz::tolerating<Poco::Exception>([&] {
            telegram.read(octets);
            sink = sink + telegram.size() + telegram.isValid() + telegram.getMessageCode() + telegram.getData().size();
            touchFields(telegram);
            std::vector<std::uint8_t> written;
            // Only has to finish or fail as documented; the written octets are not compared with
            // those read, so a difference between them goes unnoticed here.
            telegram.write(written);
        });
    }
};

// Gives each scaffold the same base argument, which keeps the list below to one name per telegram.
// A new application telegram is covered by adding its scaffold there; the macro is undefined again
// after the list.
#define TARVO_FUZZ_APPLICATION(Scaffold) Scaffold<ApplicationResponseTelegram>

using Telegrams = tarvo::fuzz::EachReader<
    GenericTelegram<cemi::Frame, 0, true, false>, GenericTelegram<emi1::Frame, 0, true, false>,
    GenericTelegram<cemi::M_Prop, 0, true, true>, GenericTelegram<cemi::M_Prop, 252, false, true>,
    GenericTelegram<cemi::M_FuncPropReq, 248, true, true>, GenericTelegram<cemi::M_FuncProp_Con, 250, true, true>,
    GenericTelegram<cemi::PC_Value, 166, true, true>, GenericTelegram<emi2::GenericTControlFrame, 67, false, true>,
    GenericTelegram<emi2::GenericTDataFrame, 65, false, true>,
    TARVO_FUZZ_APPLICATION(GroupValue_Read_Scaffold), TARVO_FUZZ_APPLICATION(GroupValue_Response_Scaffold),
    TARVO_FUZZ_APPLICATION(GroupValue_Write_Scaffold), TARVO_FUZZ_APPLICATION(IndividualAddress_Write_Scaffold),
    TARVO_FUZZ_APPLICATION(IndividualAddress_Read_Scaffold), TARVO_FUZZ_APPLICATION(IndividualAddress_Response_Scaffold),
    TARVO_FUZZ_APPLICATION(IndividualAddressSerialNumber_Read_Scaffold),
    TARVO_FUZZ_APPLICATION(IndividualAddressSerialNumber_Response_Scaffold),
    TARVO_FUZZ_APPLICATION(IndividualAddressSerialNumber_Write_Scaffold),
    TARVO_FUZZ_APPLICATION(DomainAddress_Write_Scaffold), TARVO_FUZZ_APPLICATION(DomainAddress_Read_Scaffold),
    TARVO_FUZZ_APPLICATION(DomainAddress_Response_Scaffold),
    TARVO_FUZZ_APPLICATION(DomainAddressSerialNumber_Read_Scaffold),
    TARVO_FUZZ_APPLICATION(DomainAddressSerialNumber_Response_Scaffold),
    TARVO_FUZZ_APPLICATION(DomainAddressSerialNumber_Write_Scaffold),
    TARVO_FUZZ_APPLICATION(SystemNetworkParameter_Read_Scaffold),
    TARVO_FUZZ_APPLICATION(SystemNetworkParameter_Response_Scaffold),
    TARVO_FUZZ_APPLICATION(SystemNetworkParameter_Write_Scaffold),
    TARVO_FUZZ_APPLICATION(NetworkParameter_Write_Scaffold), TARVO_FUZZ_APPLICATION(Memory_Read_Scaffold),
    TARVO_FUZZ_APPLICATION(Memory_Response_Scaffold), TARVO_FUZZ_APPLICATION(Memory_Write_Scaffold),
    TARVO_FUZZ_APPLICATION(UserMemory_Read_Scaffold), TARVO_FUZZ_APPLICATION(UserMemory_Response_Scaffold),
    TARVO_FUZZ_APPLICATION(UserMemory_Write_Scaffold), TARVO_FUZZ_APPLICATION(FunctionPropertyCommand_Scaffold),
    TARVO_FUZZ_APPLICATION(FunctionPropertyState_Read_Scaffold),
    TARVO_FUZZ_APPLICATION(FunctionPropertyState_Response_Scaffold),
    TARVO_FUZZ_APPLICATION(DeviceDescriptor_Read_Scaffold), TARVO_FUZZ_APPLICATION(DeviceDescriptor_Response_Scaffold),
    TARVO_FUZZ_APPLICATION(RestartType0_Scaffold), TARVO_FUZZ_APPLICATION(RestartType1_Scaffold),
    TARVO_FUZZ_APPLICATION(RestartType1_Response_Scaffold), TARVO_FUZZ_APPLICATION(Authorize_Request_Scaffold),
    TARVO_FUZZ_APPLICATION(Authorize_Response_Scaffold), TARVO_FUZZ_APPLICATION(Key_Write_Scaffold),
    TARVO_FUZZ_APPLICATION(Key_Response_Scaffold), TARVO_FUZZ_APPLICATION(PropertyValue_Read_Scaffold),
    TARVO_FUZZ_APPLICATION(PropertyValue_Response_Scaffold), TARVO_FUZZ_APPLICATION(PropertyValue_Write_Scaffold),
    TARVO_FUZZ_APPLICATION(PropertyDescription_Read_Scaffold),
    TARVO_FUZZ_APPLICATION(PropertyDescription_Response_Scaffold)>;

#undef TARVO_FUZZ_APPLICATION

using Conversion = void (*)(const std::vector<std::uint8_t>&, std::vector<std::uint8_t>&);

/// The EMI1 conversion as an interface in that layer makes it.
template <unsigned int Layer>
void convertEmi1(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out)
{
    // The layer is a template argument because the table holds plain two-argument function
    // pointers: each layer becomes a function of its own that supplies the third argument.
    TelegramConverter::convertEmi1ToEmiC(in, out, Layer);
}

/// Each conversion of the input, and the way back of what it made.
struct ConversionRow
{
    Conversion there;
    // Gets the output of the first conversion, not the fuzz input, and is reached only if that
    // conversion did not throw.
    Conversion back;
};

// EMI1 input has a row for each of four layers, while the way back takes no layer and is the same
// for all four. In the last two rows the input is taken as cEMI; what became EMI1 is converted
// back as the link layer.
const ConversionRow Conversions[] = {
    {&convertEmi1<TelegramConverter::LinkLayer>, &TelegramConverter::convertEmiCToEmi1},
    {&convertEmi1<TelegramConverter::Busmonitor>, &TelegramConverter::convertEmiCToEmi1},
    {&convertEmi1<TelegramConverter::TransportLayer>, &TelegramConverter::convertEmiCToEmi1},
    {&convertEmi1<TelegramConverter::ApplicationLayer>, &TelegramConverter::convertEmiCToEmi1},
    {&TelegramConverter::convertEmi2ToEmiC, &TelegramConverter::convertEmiCToEmi2},
    {&TelegramConverter::convertEmiCToEmi1, &convertEmi1<TelegramConverter::LinkLayer>},
    {&TelegramConverter::convertEmiCToEmi2, &TelegramConverter::convertEmi2ToEmiC},
};

} // namespace

// Three independent stages use the same constant octets: the telegram types, the conversion table,
// the code maps. A tolerated failure in one does not keep the later ones from running.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> octets = tarvo::fuzz::octets(data, size);
    Telegrams::run(ReadAs{octets});
    for (const ConversionRow& row : Conversions)
    {
        // Tolerated row by row, so a failing conversion ends only its own row. std::out_of_range
        // has to be named as well, since Poco::Exception does not cover it.
        tarvo::fuzz::tolerating<Poco::Exception, std::out_of_range>([&] {
            std::vector<std::uint8_t> converted;
            row.there(octets, converted);
            std::vector<std::uint8_t> back;
            row.back(converted, back);
        });
    }
    // Empty input is still read and converted above, but has no first octet to index.
    if (!octets.empty())
    {
        // The code maps: an unknown code fails with Poco::InvalidArgumentException.
        const unsigned int code = octets[0];
        // The lambdas differ in type, so std::function lets them share an array. The EMI1 map also
        // takes a second value, the next octet or 1 if there is none: input 29 hex alone asks for
        // (0x29, 1), input 29 00 for (0x29, 0).
        const std::function<unsigned int()> maps[] = {
            [&] { return TelegramConverter::getEmi1MessageCodeFromEmiC(code); },
            [&] { return TelegramConverter::getEmi2MessageCodeFromEmiC(code); },
            [&] { return TelegramConverter::getEmiCMessageCodeFromEmi2(code); },
            [&] { return TelegramConverter::getEmiCMessageCodeFromEmi1(code, octets.size() > 1 ? octets[1] : 1u); },
        };
        for (const std::function<unsigned int()>& map : maps)
        {
            // Wrapped for each map, because a code unknown to one may be known to the next.
            tarvo::fuzz::tolerating<Poco::Exception>([&] { sink = sink + map(); });
        }
    }
    return 0;
}

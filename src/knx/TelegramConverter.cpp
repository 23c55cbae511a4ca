/*
 * Rewrites telegrams between message formats, steered by the message code in the first octet. Each
 * public conversion maps that code first, so an unmappable one throws before the output is
 * touched, then passes the target code to the shared routine for its direction. Link-layer data is
 * parsed and rebuilt field by field through two telegrams kept per thread, busmonitor indications
 * bound for cEMI get their additional info built by hand, and the rest is copied with a new first
 * octet. The next link-layer conversion on a thread reuses those telegrams, so references to them
 * must not be kept.
 */
#include "knx/TelegramConverter.h"

#include "knx/Buffer.h"
#include "knx/GenericTelegram.h"
#include "knx/cemi/EmiCodes.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/TelegramView.h"
#include "knx/emi1/AtNpciLength.h"
#include "knx/emi1/EmiCodes.h"
#include "knx/emi1/Frame.h"
#include "knx/emi2/EmiCodes.h"
#include "utility/PerThread.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <iterator>

namespace tarvo {
namespace knx {

namespace {

using EmiTelegram = GenericTelegram<emi1::Frame, 0, true, false>;

// The telegrams a conversion reads into and builds, kept per thread (and never destroyed by the
// end of the process): every telegram of a port passes through here, and fresh ones would
// allocate their field lists each time. A read overwrites every field; a built telegram starts
// from setDefaults().
struct Scratch
{
    EmiTelegram emi;
    cemi::TelegramView cemi;
};

// Every call on one thread yields the same object, so a conversion started while another is still
// using its telegrams on that thread would overwrite them.
Scratch& scratch()
{
    static utility::PerThread<Scratch> telegrams;
    return telegrams.get();
}

struct CodePair
{
    unsigned int from;
    unsigned int to;
};

// EMI1 codes whose cEMI meaning depends on the layer; 0 where a layer has none.
struct LayeredCode
{
    unsigned int emi1;
    unsigned int linkLayer;
    unsigned int busmonitor;
    unsigned int transportLayer;
    unsigned int applicationLayer;

    // Matches the layer as a whole value, not as a bit mask: a combination such as 0x3 gives 0,
    // the same result as a layer without a meaning for the code.
    constexpr unsigned int forLayer(unsigned int layer) const
    {
        return layer == TelegramConverter::LinkLayer        ? linkLayer
               : layer == TelegramConverter::Busmonitor     ? busmonitor
               : layer == TelegramConverter::TransportLayer ? transportLayer
               : layer == TelegramConverter::ApplicationLayer ? applicationLayer
                                                              : 0;
    }
};

// Several cEMI codes share one EMI1 code: 0x29, 0x2B, 0x89 and 0xD2 all become 0x49, and 0x2E and
// 0x7E both become 0x4E. The way back therefore needs the layer.
constexpr CodePair CemiToEmi1[] = {
    {0x11, 0x11}, {0x29, 0x49}, {0x2B, 0x49}, {0x2E, 0x4E}, {0x32, 0x22}, {0x41, 0x21}, {0x43, 0x23},
    {0x44, 0x24}, {0x4A, 0x2A}, {0x4C, 0x2B}, {0x71, 0x36}, {0x74, 0x35}, {0x7A, 0x4A}, {0x7C, 0x37},
    {0x7E, 0x4E}, {0x82, 0x31}, {0x85, 0x43}, {0x87, 0x44}, {0x89, 0x49}, {0x8D, 0x48}, {0x94, 0x42},
    {0x9C, 0x4F}, {0xA6, 0x46}, {0xAB, 0x4B}, {0xAC, 0x4C}, {0xD2, 0x49}, {0xE4, 0x45}, {0xE7, 0x4D},
    {0xEC, 0x47}, {0xF0, 0xA0},
};

// Holds the codes that mean the same in every layer and is searched before the layered table, so a
// code listed here never reaches that one. It is not an exact inverse of the table above: 0x15
// becomes 0x17, which has no entry there.
constexpr CodePair Emi1ToCemi[] = {
    {0x11, 0x11}, {0x15, 0x17}, {0x21, 0x41}, {0x22, 0x32}, {0x23, 0x43}, {0x24, 0x44}, {0x2A, 0x4A},
    {0x2B, 0x4C}, {0x31, 0x82}, {0x35, 0x74}, {0x36, 0x71}, {0x37, 0x7C}, {0x42, 0x94}, {0x43, 0x85},
    {0x44, 0x87}, {0x45, 0xE4}, {0x46, 0xA6}, {0x47, 0xEC}, {0x48, 0x8D}, {0x4A, 0x7A}, {0x4B, 0xAB},
    {0x4C, 0xAC}, {0x4F, 0x9C}, {0xA0, 0xF0},
};

constexpr LayeredCode Emi1ToCemiByLayer[] = {
    {0x49, 0x29, 0x2B, 0x89, 0xD2},
    {0x4D, 0x28, 0, 0, 0xE7},
    {0x4E, 0x2E, 0, 0x7E, 0},
};

// The codes EMI2 and cEMI share; besides them only M_Reset.ind differs (cEMI 0xF0, EMI2 0xA0).
constexpr unsigned int SharedEmi2Codes[] = {
    0x10, 0x11, 0x17, 0x26, 0x28, 0x29, 0x2B, 0x2E, 0x41, 0x43, 0x44,
    0x86, 0x88, 0x89, 0x8E, 0xA6, 0xA7, 0xA8, 0xA9, 0xAB, 0xAC,
};
// Written from the cEMI side; the opposite direction passes the two members in swapped order.
constexpr CodePair CemiResetToEmi2{0xF0, 0xA0};

constexpr unsigned int LBusmonInd = 0x2B;

constexpr std::uint8_t StandardFrame = 1;
constexpr std::uint8_t Broadcast = 1;

// Returns the first match, as a pointer into the static table, or nullptr when the code is not
// listed. The table size is deduced, so entries can be added without touching a count.
template <std::size_t N>
const CodePair* findPair(const CodePair (&table)[N], unsigned int code)
{
    const auto it = std::find_if(std::begin(table), std::end(table), [code](const CodePair& p) { return p.from == code; });
    return it == std::end(table) ? nullptr : it;
}

bool isSharedEmi2Code(unsigned int code)
{
    return std::find(std::begin(SharedEmi2Codes), std::end(SharedEmi2Codes), code) != std::end(SharedEmi2Codes);
}

// Turns a failed lookup into an exception carrying the caller's text, so that a null pair is never
// dereferenced.
unsigned int mapped(const CodePair* pair, const char* failure)
{
    if (pair == nullptr)
        throw Poco::InvalidArgumentException(failure);
    return pair->to;
}

// Serves both directions, because the shared codes map to themselves. Towards EMI2 reset is 0xF0
// and resetTo 0xA0; towards cEMI they trade places. The reset code of the target form is not
// accepted as input: 0xA0 throws when converting from cEMI.
unsigned int mapEmi2Code(unsigned int code, unsigned int reset, unsigned int resetTo, const char* failure)
{
    if (isSharedEmi2Code(code))
        return code;
    if (code == reset)
        return resetTo;
    throw Poco::InvalidArgumentException(failure);
}

bool isLinkLayerData(unsigned int code)
{
    return code == cemi::LDataReq || code == cemi::LDataInd || code == cemi::LDataCon;
}

std::uint8_t firstByte(const std::vector<std::uint8_t>& input)
{
    // The cast only satisfies the Buffer constructor, which takes a mutable pointer; the view is
    // used for a single read.
    Buffer view(const_cast<std::uint8_t*>(input.data()), input.size());
    return view.readByte(0);
}

// The link-layer fields both forms share, from one abstract telegram to the other. The payload
// is swapped, not copied: both are scratch telegrams, and each keeps a buffer for next time.
void moveLinkLayerData(AbstractFrame& from, AbstractFrame& to)
{
    to.setPriority(from.getPriority());
    to.setAcknowledgeRequestFlag(from.getAcknowledgeRequestFlag());
    to.setConfirmFlag(from.getConfirmFlag());
    to.setAddressType(from.getAddressType());
    to.setHopCount(from.getHopCount());
    to.setSrcAddress(from.getSrcAddress());
    to.setDestAddress(from.getDestAddress());
    to.setNpduLength(from.getNpduLength());
    to.setTpci(from.getTpci());
    if (from.isDataFrame())
    {
        to.setApci(from.getApci());
        if (from.isCompressedData())
            to.setDataByte(from.getDataByte());
        // After the swap the source holds the target's former payload, so nothing may rely on its
        // data any more. Both callers go on to write only the target.
        to.getData().swap(from.getData());
    }
    else
    {
        // A control frame carries no payload, and the scratch telegram may still hold one from an
        // earlier conversion.
        to.getData().clear();
    }
}

} // namespace

unsigned int TelegramConverter::getEmi1MessageCodeFromEmiC(unsigned int code)
{
    cemi::EmiCodes::validate(code);
    return mapped(findPair(CemiToEmi1, code), "cEMI code could not convert to EMI1 code");
}

unsigned int TelegramConverter::getEmi2MessageCodeFromEmiC(unsigned int code)
{
    cemi::EmiCodes::validate(code);
    return mapEmi2Code(code, CemiResetToEmi2.from, CemiResetToEmi2.to, "cEMI code could not convert to EMI2 code");
}

unsigned int TelegramConverter::getEmiCMessageCodeFromEmi2(unsigned int code)
{
    emi2::EmiCodes::validate(code);
    return mapEmi2Code(code, CemiResetToEmi2.to, CemiResetToEmi2.from, "EMI2 code could not convert to cEMI code");
}

// Looks in the fixed table first, so a layer of 0 is accepted for codes that do not depend on it.
// For the others the layer decides: 0x49 gives 0x29 in LinkLayer and 0x2B in Busmonitor, while
// 0x4E in Busmonitor finds a 0 and throws.
unsigned int TelegramConverter::getEmiCMessageCodeFromEmi1(unsigned int code, unsigned int layer)
{
    emi1::EmiCodes::validate(code);
    if (const CodePair* pair = findPair(Emi1ToCemi, code))
        return pair->to;
    if (layer == 0)
        throw Poco::InvalidArgumentException("The layer is unknown.");

    const auto it = std::find_if(std::begin(Emi1ToCemiByLayer), std::end(Emi1ToCemiByLayer),
                                 [code](const LayeredCode& entry) { return entry.emi1 == code; });
    const unsigned int result = it == std::end(Emi1ToCemiByLayer) ? 0 : it->forLayer(layer);
    if (result == 0)
        throw Poco::InvalidArgumentException("EMI1 code could not convert to cEMI code");
    return result;
}

void TelegramConverter::convertEmi1ToEmiC(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output,
                                          unsigned int layer)
{
    convertToEmiC(input, output, getEmiCMessageCodeFromEmi1(firstByte(input), layer));
}

void TelegramConverter::convertEmi2ToEmiC(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output)
{
    convertToEmiC(input, output, getEmiCMessageCodeFromEmi2(firstByte(input)));
}

void TelegramConverter::convertEmiCToEmi1(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output)
{
    convertFromEmiC(input, output, getEmi1MessageCodeFromEmiC(firstByte(input)));
}

void TelegramConverter::convertEmiCToEmi2(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output)
{
    convertFromEmiC(input, output, getEmi2MessageCodeFromEmiC(firstByte(input)));
}

void TelegramConverter::convertToEmiC(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output,
                                      unsigned int code)
{
    // Here `code` is already the cEMI code, which tells link-layer data and busmonitor indications
    // apart even where both arrive as EMI1 0x49.
    if (isLinkLayerData(code))
        convertLDataEmi1Emi2ToEmiC(input, output, code);
    else if (code == LBusmonInd)
        convertBusmonitorToEmiC(input, output);
    else
        copyWithMessageCode(input, output, code);
}

void TelegramConverter::convertFromEmiC(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output,
                                        unsigned int code)
{
    // Tests the cEMI code of the input, not the target `code`: 0x29 and 0x89 both map to 0x49, so
    // the target no longer shows which layout the input has.
    if (isLinkLayerData(firstByte(input)))
        convertLDataEmiCToEmi1Emi2(input, output, code);
    else
        copyWithMessageCode(input, output, code);
}

void TelegramConverter::convertLDataEmi1Emi2ToEmiC(const std::vector<std::uint8_t>& input,
                                                   std::vector<std::uint8_t>& output, unsigned int code)
{
    EmiTelegram& emi = scratch().emi;
    emi.read(input);

    cemi::TelegramView& cemi = scratch().cemi;
    // Clears what the previous conversion on this thread left behind, before the fields that EMI
    // does not supply are set and the shared ones moved over.
    cemi.setDefaults();
    cemi.setMessageCode(static_cast<std::uint8_t>(code));
    cemi.setAdditionalInfoLength(0);
    cemi.setFrameTypeFlag(StandardFrame);
    // The repeat flag of a request is fixed at 1 here and at 0 in the opposite direction; only
    // indications and confirmations carry theirs across.
    cemi.setRepeatFlag(code == cemi::LDataReq ? 1 : emi.getRepeatFlag());
    cemi.setSystemBroadcastFlag(Broadcast);
    cemi.setExtendedFrameFormat(0);
    moveLinkLayerData(emi, cemi);
    cemi.write(output);
}

// Parses, checks, then builds, so that a payload that is too long throws before the output is
// written. The length checked is the data size plus one for the APCI octet: 14 data octets give 15
// and fit, 15 give 16 and do not.
void TelegramConverter::convertLDataEmiCToEmi1Emi2(const std::vector<std::uint8_t>& input,
                                                   std::vector<std::uint8_t>& output, unsigned int code)
{
    cemi::TelegramView& cemi = scratch().cemi;
    cemi.read(input);
    // The length nibble of the EMI forms holds at most 15; check before output is touched.
    if (cemi.isDataFrame())
        emi1::AtNpciLength::validateNpduLength(cemi.getData().size() + 1);

    EmiTelegram& emi = scratch().emi;
    emi.setDefaults();
    emi.setMessageCode(static_cast<std::uint8_t>(code));
    // Compares the code still held by the parsed telegram, since `code` is the EMI one and the
    // constant belongs to cEMI.
    emi.setRepeatFlag(cemi.getMessageCode() == cemi::LDataReq ? 0 : cemi.getRepeatFlag());
    moveLinkLayerData(cemi, emi);
    emi.write(output);
}

// Input is code, status, two timestamp octets and the captured frame. The additional info length
// of 7 covers a status entry of 3 octets (type, length 1, status) and a timestamp entry of 4
// (type, length 2, high, low). So 2B S H L F becomes 2B 07 03 01 S 04 02 H L F.
void TelegramConverter::convertBusmonitorToEmiC(const std::vector<std::uint8_t>& input,
                                                std::vector<std::uint8_t>& output)
{
    constexpr std::uint8_t AdditionalInfoLength = 0x07;
    constexpr std::uint8_t BusmonitorStatusInfo = 0x03;
    constexpr std::uint8_t TimestampRelativeInfo = 0x04;

    output.clear();
    // The checked accesses throw std::out_of_range for an input under four octets, which also
    // keeps begin() + 4 below within range; with exactly four the frame part is empty.
    const std::uint8_t status = input.at(1);
    const std::uint8_t timestampHigh = input.at(2);
    const std::uint8_t timestampLow = input.at(3);
    // The result is five octets longer than the input, as nine octets replace four, so this
    // reserve covers both inserts.
    output.reserve(input.size() + 6);
    output.insert(output.end(), {static_cast<std::uint8_t>(LBusmonInd), AdditionalInfoLength, BusmonitorStatusInfo,
                                 0x01, status, TimestampRelativeInfo, 0x02, timestampHigh, timestampLow});
    output.insert(output.end(), input.begin() + 4, input.end());
}

void TelegramConverter::copyWithMessageCode(const std::vector<std::uint8_t>& input,
                                            std::vector<std::uint8_t>& output, unsigned int code)
{
    output.assign(input.begin(), input.end());
    // Needs a non-empty input; the public conversions have already read its first octet to find
    // the code.
    output[0] = static_cast<std::uint8_t>(code);
}

} // namespace knx
} // namespace tarvo

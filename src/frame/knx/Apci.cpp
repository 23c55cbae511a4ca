#include "frame/knx/Apci.h"

#include "frame/Buffer.h"
#include "frame/FrameException.h"
#include "frame/knx/ADCRead.h"
#include "frame/knx/ADCResponse.h"
#include "frame/knx/APCILong.h"
#include "frame/knx/APCIShort.h"
#include "frame/knx/AuthorizeRequest.h"
#include "frame/knx/AuthorizeResponse.h"
#include "frame/knx/DeviceDescriptorRead.h"
#include "frame/knx/DeviceDescriptorResponse.h"
#include "frame/knx/DomainAddressRead.h"
#include "frame/knx/DomainAddressResponsePl.h"
#include "frame/knx/DomainAddressResponseRf.h"
#include "frame/knx/DomainAddressSelectiveType0Read.h"
#include "frame/knx/DomainAddressSelectiveType1Read.h"
#include "frame/knx/DomainAddressSerialNumberRead.h"
#include "frame/knx/DomainAddressSerialNumberResponseIp.h"
#include "frame/knx/DomainAddressSerialNumberResponsePl.h"
#include "frame/knx/DomainAddressSerialNumberResponseRf.h"
#include "frame/knx/DomainAddressSerialNumberWriteIp.h"
#include "frame/knx/DomainAddressSerialNumberWritePl.h"
#include "frame/knx/DomainAddressSerialNumberWriteRf.h"
#include "frame/knx/DomainAddressWritePl.h"
#include "frame/knx/DomainAddressWriteRf.h"
#include "frame/knx/FileStreamInfoReport.h"
#include "frame/knx/FunctionPropertyCommand.h"
#include "frame/knx/FunctionPropertyExtCommand.h"
#include "frame/knx/FunctionPropertyExtStateRead.h"
#include "frame/knx/FunctionPropertyExtStateResponse.h"
#include "frame/knx/FunctionPropertyStateRead.h"
#include "frame/knx/FunctionPropertyStateResponse.h"
#include "frame/knx/FunctionPropertyStateResponse_Negative.h"
#include "frame/knx/GroupPropValueInfoReport.h"
#include "frame/knx/GroupPropValueRead.h"
#include "frame/knx/GroupPropValueResponse.h"
#include "frame/knx/GroupPropValueWrite.h"
#include "frame/knx/GroupValueRead.h"
#include "frame/knx/GroupValueResponse.h"
#include "frame/knx/GroupValueResponseShort.h"
#include "frame/knx/GroupValueWrite.h"
#include "frame/knx/GroupValueWriteShort.h"
#include "frame/knx/IndividualAddressRead.h"
#include "frame/knx/IndividualAddressResponse.h"
#include "frame/knx/IndividualAddressSerialNumberRead.h"
#include "frame/knx/IndividualAddressSerialNumberResponse.h"
#include "frame/knx/IndividualAddressSerialNumberWrite.h"
#include "frame/knx/IndividualAddressWrite.h"
#include "frame/knx/KeyResponse.h"
#include "frame/knx/KeyWrite.h"
#include "frame/knx/MemoryBitWrite.h"
#include "frame/knx/MemoryExtRead.h"
#include "frame/knx/MemoryExtReadResponse.h"
#include "frame/knx/MemoryExtWrite.h"
#include "frame/knx/MemoryExtWriteResponse.h"
#include "frame/knx/MemoryRead.h"
#include "frame/knx/MemoryResponse.h"
#include "frame/knx/MemoryWrite.h"
#include "frame/knx/NetworkParameterRead.h"
#include "frame/knx/NetworkParameterResponse.h"
#include "frame/knx/NetworkParameterWrite.h"
#include "frame/knx/PropertyDescriptionRead.h"
#include "frame/knx/PropertyDescriptionResponse.h"
#include "frame/knx/PropertyExtDescriptionRead.h"
#include "frame/knx/PropertyExtDescriptionResponse.h"
#include "frame/knx/PropertyExtValueInfoReport.h"
#include "frame/knx/PropertyExtValueRead.h"
#include "frame/knx/PropertyExtValueResponse.h"
#include "frame/knx/PropertyExtValueWriteCon.h"
#include "frame/knx/PropertyExtValueWriteConRes.h"
#include "frame/knx/PropertyExtValueWriteUnCon.h"
#include "frame/knx/PropertyValueRead.h"
#include "frame/knx/PropertyValueResponse.h"
#include "frame/knx/PropertyValueWrite.h"
#include "frame/knx/RestartType0.h"
#include "frame/knx/RestartType1.h"
#include "frame/knx/RestartType1Response.h"
#include "frame/knx/RouterMemoryRead.h"
#include "frame/knx/RouterMemoryResponse.h"
#include "frame/knx/RouterMemoryWrite.h"
#include "frame/knx/RouterStatusRead.h"
#include "frame/knx/RouterStatusResponse.h"
#include "frame/knx/RouterStatusWrite.h"
#include "frame/knx/RoutingTableOpen.h"
#include "frame/knx/RoutingTableRead.h"
#include "frame/knx/RoutingTableResponse.h"
#include "frame/knx/RoutingTableWrite.h"
#include "frame/knx/SecureApdu.h"
#include "frame/knx/SystemNetworkParameterRead.h"
#include "frame/knx/SystemNetworkParameterResponse.h"
#include "frame/knx/SystemNetworkParameterWrite.h"
#include "frame/knx/UserMemoryBitWrite.h"
#include "frame/knx/UserMemoryRead.h"
#include "frame/knx/UserMemoryResponse.h"
#include "frame/knx/UserMemoryWrite.h"
#include "frame/knx/UserMessageManufacturer0.h"
#include "frame/knx/UserMessageManufacturer1.h"
#include "frame/knx/UserMessageManufacturer2.h"
#include "frame/knx/UserMessageManufacturer3.h"
#include "frame/knx/UserMessageManufacturer4.h"
#include "frame/knx/UserMessageManufacturer5.h"
#include "frame/knx/UserMessageManufacturer6.h"

#include <algorithm>
#include <cstring>

namespace tarvo::frame::knx {

namespace {

/// Every APDU view; names and APCIs come from their descriptors.
constexpr const FrameDescriptor* Apdus[] = {
    &ADCRead::Descriptor,
    &ADCResponse::Descriptor,
    &APCILong::Descriptor,
    &APCIShort::Descriptor,
    &AuthorizeRequest::Descriptor,
    &AuthorizeResponse::Descriptor,
    &DeviceDescriptorRead::Descriptor,
    &DeviceDescriptorResponse::Descriptor,
    &DomainAddressRead::Descriptor,
    &DomainAddressResponsePl::Descriptor,
    &DomainAddressResponseRf::Descriptor,
    &DomainAddressSelectiveType0Read::Descriptor,
    &DomainAddressSelectiveType1Read::Descriptor,
    &DomainAddressSerialNumberRead::Descriptor,
    &DomainAddressSerialNumberResponseIp::Descriptor,
    &DomainAddressSerialNumberResponsePl::Descriptor,
    &DomainAddressSerialNumberResponseRf::Descriptor,
    &DomainAddressSerialNumberWriteIp::Descriptor,
    &DomainAddressSerialNumberWritePl::Descriptor,
    &DomainAddressSerialNumberWriteRf::Descriptor,
    &DomainAddressWritePl::Descriptor,
    &DomainAddressWriteRf::Descriptor,
    &FileStreamInfoReport::Descriptor,
    &FunctionPropertyCommand::Descriptor,
    &FunctionPropertyExtCommand::Descriptor,
    &FunctionPropertyExtStateRead::Descriptor,
    &FunctionPropertyExtStateResponse::Descriptor,
    &FunctionPropertyStateRead::Descriptor,
    &FunctionPropertyStateResponse::Descriptor,
    &FunctionPropertyStateResponse_Negative::Descriptor,
    &GroupPropValueInfoReport::Descriptor,
    &GroupPropValueRead::Descriptor,
    &GroupPropValueResponse::Descriptor,
    &GroupPropValueWrite::Descriptor,
    &GroupValueRead::Descriptor,
    &GroupValueResponse::Descriptor,
    &GroupValueResponseShort::Descriptor,
    &GroupValueWrite::Descriptor,
    &GroupValueWriteShort::Descriptor,
    &IndividualAddressRead::Descriptor,
    &IndividualAddressResponse::Descriptor,
    &IndividualAddressSerialNumberRead::Descriptor,
    &IndividualAddressSerialNumberResponse::Descriptor,
    &IndividualAddressSerialNumberWrite::Descriptor,
    &IndividualAddressWrite::Descriptor,
    &KeyResponse::Descriptor,
    &KeyWrite::Descriptor,
    &MemoryBitWrite::Descriptor,
    &MemoryExtRead::Descriptor,
    &MemoryExtReadResponse::Descriptor,
    &MemoryExtWrite::Descriptor,
    &MemoryExtWriteResponse::Descriptor,
    &MemoryRead::Descriptor,
    &MemoryResponse::Descriptor,
    &MemoryWrite::Descriptor,
    &NetworkParameterRead::Descriptor,
    &NetworkParameterResponse::Descriptor,
    &NetworkParameterWrite::Descriptor,
    &PropertyDescriptionRead::Descriptor,
    &PropertyDescriptionResponse::Descriptor,
    &PropertyExtDescriptionRead::Descriptor,
    &PropertyExtDescriptionResponse::Descriptor,
    &PropertyExtValueInfoReport::Descriptor,
    &PropertyExtValueRead::Descriptor,
    &PropertyExtValueResponse::Descriptor,
    &PropertyExtValueWriteCon::Descriptor,
    &PropertyExtValueWriteConRes::Descriptor,
    &PropertyExtValueWriteUnCon::Descriptor,
    &PropertyValueRead::Descriptor,
    &PropertyValueResponse::Descriptor,
    &PropertyValueWrite::Descriptor,
    &RestartType0::Descriptor,
    &RestartType1::Descriptor,
    &RestartType1Response::Descriptor,
    &RouterMemoryRead::Descriptor,
    &RouterMemoryResponse::Descriptor,
    &RouterMemoryWrite::Descriptor,
    &RouterStatusRead::Descriptor,
    &RouterStatusResponse::Descriptor,
    &RouterStatusWrite::Descriptor,
    &RoutingTableOpen::Descriptor,
    &RoutingTableRead::Descriptor,
    &RoutingTableResponse::Descriptor,
    &RoutingTableWrite::Descriptor,
    &SecureApdu::Descriptor,
    &SystemNetworkParameterRead::Descriptor,
    &SystemNetworkParameterResponse::Descriptor,
    &SystemNetworkParameterWrite::Descriptor,
    &UserMemoryBitWrite::Descriptor,
    &UserMemoryRead::Descriptor,
    &UserMemoryResponse::Descriptor,
    &UserMemoryWrite::Descriptor,
    &UserMessageManufacturer0::Descriptor,
    &UserMessageManufacturer1::Descriptor,
    &UserMessageManufacturer2::Descriptor,
    &UserMessageManufacturer3::Descriptor,
    &UserMessageManufacturer4::Descriptor,
    &UserMessageManufacturer5::Descriptor,
    &UserMessageManufacturer6::Descriptor,
};

constexpr std::uint16_t ShortCodes = 0x77C7; // bit n set: code n is short
constexpr std::uint16_t AdcWideBits = 0x3B8;  // a 10-bit ADC code has none of bits 5-3 set
constexpr std::uint16_t AdcCodes = 0x180;

} // namespace

bool isShortApci(std::uint16_t code)
{
    return code < 16 && (ShortCodes >> code & 1u) != 0;
}

std::uint16_t getApci(const Buffer& apdu)
{
    if (apdu.getSize() < 2)
        throw BufferTooSmallException(FrameErrorBufferTooSmall);
    const std::uint8_t* octets = apdu.getPointer();
    const auto code = static_cast<std::uint16_t>(((octets[0] & 0x03u) << 2) | (octets[1] >> 6));
    if (isShortApci(code) && code != 6 && code != 7)
        return code;
    const auto wide = static_cast<std::uint16_t>(((octets[0] & 0x03u) << 8) | octets[1]);
    return (wide & AdcWideBits) == AdcCodes ? code : wide;
}

std::vector<std::pair<std::string, std::uint16_t>> getAPCICodes()
{
    std::vector<const FrameDescriptor*> sorted(std::begin(Apdus), std::end(Apdus));
    std::sort(sorted.begin(), sorted.end(),
              [](const FrameDescriptor* a, const FrameDescriptor* b) { return std::strcmp(a->name, b->name) < 0; });
    std::vector<std::pair<std::string, std::uint16_t>> codes;
    codes.reserve(sorted.size());
    for (const FrameDescriptor* descriptor : sorted)
        codes.emplace_back(descriptor->name, descriptor->apci);
    return codes;
}

} // namespace tarvo::frame::knx

#include "access/usb/UsbPort.h"

#include "access/core/AccessPortException.h"
#include "access/core/Protocol.h"
#include "knx/KnxLayer.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <array>

// The EMI types: the port's protocol codes and the interface's EMI ids, the supported and the
// active EMI type (device features 1 and 5), and the layers each protocol offers.

namespace tarvo::access {

namespace {

// Inside the port's own scope `Protocol` and `Layer` name its property keys.
using Emi = Protocol;
using LayerCode = knx::KnxLayer;

constexpr int kSupportedProtocolReads = 4;

/// A protocol code of the port and the EMI id the interface uses for it.
struct EmiType
{
    unsigned int protocol;
    std::uint8_t emiId;
};
constexpr std::array<EmiType, 3> kEmiTypes{{{Emi::EMI1, 1}, {Emi::cEMI, 3}, {Emi::None, 0}}};

} // namespace

std::uint8_t UsbPort::convertEmiTypeToInterfaceFormat(unsigned int protocol)
{
    for (const EmiType& type : kEmiTypes)
        if (type.protocol == protocol)
            return type.emiId;
    raiseError(UnsupportedProtocolException(std::string()));
}

unsigned int UsbPort::convertEmiTypeToInternalFormat(std::uint8_t emiType)
{
    for (const EmiType& type : kEmiTypes)
        if (type.emiId == emiType)
            return type.protocol;
    raiseError(UnsupportedProtocolException(std::string()));
}

unsigned int UsbPort::convertSupportedProtocolsToInternalFormat(unsigned int emiTypes)
{
    // Bit 0 EMI1 and bit 2 cEMI sit where the port's codes have them.
    return emiTypes & (Emi::EMI1 | Emi::cEMI);
}

unsigned int UsbPort::readSupportedProtocolsImpl()
{
    poco_information(logger(), "readSupportedProtocolsImpl");
    unsigned int emiTypes = 0;
    for (int attempt = 1; attempt <= kSupportedProtocolReads; ++attempt)
    {
        emiTypes = readFeatureSuppEmiType();
        if (emiTypes != 0)
            break;
        if (attempt < kSupportedProtocolReads)
            poco_warning(logger(), "Warning! Rcvd supported protocols is 0. Try it again.(Reason: No bus connection "
                                   "or device error)");
        else
            poco_error(logger(), "rcvd supported protocols is 0");
    }
    unsigned int protocols = convertSupportedProtocolsToInternalFormat(emiTypes);
    if (isProtocolSupported(protocols, Emi::EMI1) || isProtocolSupported(protocols, Emi::EMI2))
        protocols |= Emi::None;
    return protocols;
}

void UsbPort::writeProtocolImpl(unsigned int protocol)
{
    sendSetFeature({FeatureActiveEmiType, convertEmiTypeToInterfaceFormat(protocol)});
}

unsigned int UsbPort::readProtocolImpl()
{
    std::vector<std::uint8_t> value;
    readFeature(FeatureActiveEmiType, value);
    if (value.empty())
        throw Poco::Exception("Buffer Overrun");
    return convertEmiTypeToInternalFormat(value[0]);
}

unsigned int UsbPort::readSupportedLayersImpl()
{
    const unsigned int protocol = getProtocol();
    if (protocol == Emi::EMI1)
        return LayerCode::LinkLayer | LayerCode::Busmonitor;
    if (protocol != Emi::cEMI)
        return 0;
    try
    {
        return getLocalDeviceManager().readSupportedLayers() | LayerCode::None;
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(logger(), fmt::format("Read supported layers failed, assume link layer, busmonitor and raw: {}",
                                           e.displayText()));
        return LayerCode::LinkLayer | LayerCode::Busmonitor | LayerCode::Raw | LayerCode::None;
    }
}

} // namespace tarvo::access

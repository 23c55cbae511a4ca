#include "access/core/KnxPort.h"

#include "access/core/Protocol.h"
#include "knx/DPT_Media.h"
#include "knx/MaskVersion.h"
#include "utility/PropertyMeta.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <vector>

// The common part of opening: the preferred protocol and layer, the EMI1 housekeeping and the
// interface values every open reads.

namespace tarvo::access {

namespace {

/// Runs a best-effort step of the open sequence: a failure is logged as a warning and the
/// sequence goes on.
template <class Step>
void bestEffort(Poco::Logger& log, Step&& step)
{
    try
    {
        step();
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(log, e.displayText());
    }
}

} // namespace

void KnxPort::setPreferredSettingsImpl()
{
    setPreferredProtocol();
    setPreferredLayer();
    tryResetErrorFlags();
    tryResetAddressTableLength();
}

void KnxPort::openImpl()
{
    setPreferredSettingsImpl();
    removeProperty(RfDomainAddress);
    const bool rf = knx::DPT_Media::isRfSupported(getMediaTypes());
    if (rf)
    {
        getRfDomainAddress();
        getSerialNumber();
    }
    getMaxApduLength();
    isLocalTransportLayerSupported();
    utility::PropertyMeta::setVisible(*this, FilterRfDomainAddress, rf);
    buildProtocolAndLayerEnums();
}

void KnxPort::tryResetErrorFlags()
{
    bestEffort(knxPortLogger(), [this] {
        if (getProtocol() == Protocol::EMI1 && knx::MaskVersion::isErrorFlagSupported(getMaskVersion()))
            _localDeviceManager.writeErrorFlags(0xFF);
    });
}

void KnxPort::tryResetAddressTableLength()
{
    bestEffort(knxPortLogger(), [this] {
        if (getProtocol() == Protocol::EMI1 && knx::MaskVersion::isAddressTableLengthSupported(getMaskVersion()))
            _localDeviceManager.writeAddressTableLength(0);
    });
}

} // namespace tarvo::access

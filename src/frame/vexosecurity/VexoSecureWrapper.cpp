#include "frame/vexosecurity/VexoSecureWrapper.h"

#include "utility/PropertyCollection.h"

namespace tarvo::frame::vexosecurity {

void VexoSecureWrapper::fromPropertyCollection(const utility::PropertyCollection& collection)
{
    using Octets = std::vector<std::uint8_t>;
    setMainService(collection.getProperty(MainService.key).convert<std::uint8_t>());
    setSequenceCounter(collection.getProperty(SequenceCounter.key).extract<Octets>());
    // The data goes in before the code, so that the code lands behind data of any length.
    setEncapsulatedData(Buffer(collection.getProperty(EncapsulatedData.key).extract<Octets>()));
    setMessageAuthenticationCode(collection.getProperty(MessageAuthenticationCode.key).extract<Octets>());
}

} // namespace tarvo::frame::vexosecurity

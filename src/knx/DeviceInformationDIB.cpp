#include "knx/DeviceInformationDIB.h"

#include <Poco/Latin1Encoding.h>
#include <Poco/TextConverter.h>
#include <Poco/UTF8Encoding.h>

namespace tarvo {
namespace knx {

namespace {

std::string convert(const Poco::TextEncoding& from, const Poco::TextEncoding& to, const std::string& text)
{
    Poco::TextConverter converter(from, to, '?');
    std::string result;
    converter.convert(text, result);
    return result;
}

} // namespace

DeviceInformationDIB::DeviceInformationDIB()
{
    addFormatter(&length_);
    addFormatter(&type_);
    addFormatter(&medium_);
    addFormatter(&status_);
    addFormatter(&individualAddress_);
    addFormatter(&projectInstallationId_);
    addFormatter(&serialNumber_);
    addFormatter(&multicastAddress_);
    addFormatter(&macAddress_);
    addFormatter(&friendlyName_);
}

DeviceInformationDIB::~DeviceInformationDIB() = default;

void DeviceInformationDIB::setDefaults()
{
    length_.set(Length);
    type_.set(DeviceInfoType);
}

void DeviceInformationDIB::setDeviceFriendlyName(const std::string& utf8)
{
    Poco::UTF8Encoding utf8Encoding;
    Poco::Latin1Encoding latin1Encoding;
    std::string latin1 = convert(utf8Encoding, latin1Encoding, utf8);
    if (latin1.size() > FriendlyNameLength)
        latin1.resize(FriendlyNameLength);
    friendlyName_.text = latin1;
}

std::string DeviceInformationDIB::getDeviceFriendlyName() const
{
    Poco::Latin1Encoding latin1Encoding;
    Poco::UTF8Encoding utf8Encoding;
    return convert(latin1Encoding, utf8Encoding, friendlyName_.text);
}

} // namespace knx
} // namespace tarvo

#include "connector/Packet.h"

#include <Poco/Exception.h>
#include <Poco/Timestamp.h>

#include <algorithm>
#include <cstring>

namespace tarvo::connector {

const std::string Packet::Timestamp = "frame.timestamp";
const std::string Packet::Protocol = "frame.protocol";
const std::string Packet::ConnectorDescription = "frame.connector_description";

std::atomic<bool> Packet::useProperties_{true};

Packet::Packet()
{
    initPacketProperties();
}

Packet::Packet(unsigned long size) : bytes_(size, 0)
{
    initPacketProperties();
}

Packet::Packet(const std::vector<uint8_t>& bytes) : bytes_(bytes)
{
    initPacketProperties();
}

Packet::~Packet() = default;

void Packet::initPacketProperties()
{
    if (!useProperties_)
        return;
    properties_.setProperty(Timestamp, Poco::Timestamp());
    properties_.setProperty(Protocol, std::string());
    properties_.setProperty(ConnectorDescription, std::string());
}

unsigned long Packet::size() const
{
    return sizeImpl();
}

void Packet::serialize() const
{
    const unsigned long wanted = size();
    if (wanted == 0 || wanted == bytes_.size())
        return;
    bytes_.assign(wanted, 0);
    writeToBufferImpl(bytes_.data(), wanted);
}

std::vector<uint8_t>& Packet::getBuffer()
{
    serialize();
    return bytes_;
}

const std::vector<uint8_t>& Packet::getBuffer() const
{
    serialize();
    return bytes_;
}

void Packet::setBuffer(const std::vector<uint8_t>& bytes)
{
    bytes_ = bytes;
}

unsigned long Packet::writeToBuffer(uint8_t* buffer, unsigned long capacity) const
{
    if (buffer == nullptr || capacity == 0)
        return 0;
    std::memset(buffer, 0, capacity);
    return writeToBufferImpl(buffer, capacity);
}

unsigned long Packet::readFromBuffer(const uint8_t* data, unsigned long size)
{
    if (data == nullptr || size == 0)
        return 0;
    return readFromBufferImpl(data, size);
}

unsigned long Packet::sizeImpl() const
{
    return bytes_.size();
}

unsigned long Packet::readFromBufferImpl(const uint8_t* data, unsigned long size)
{
    bytes_.assign(data, data + size);
    return size;
}

unsigned long Packet::writeToBufferImpl(uint8_t* buffer, unsigned long capacity) const
{
    if (capacity < bytes_.size())
        raiseException("Invalid Buffer");
    std::copy(bytes_.begin(), bytes_.end(), buffer);
    return bytes_.size();
}

utility::PropertyCollection& Packet::getPropertyCollection()
{
    return properties_;
}

const utility::PropertyCollection& Packet::getPropertyCollection() const
{
    return properties_;
}

void Packet::enableProperties(bool enable)
{
    useProperties_ = enable;
}

bool Packet::arePropertiesEnabled()
{
    return useProperties_;
}

void Packet::setPropertyIfEnabled(const std::string& key, const Poco::Dynamic::Var& value)
{
    if (useProperties_)
        properties_.setProperty(key, value);
}

void Packet::setTimestamp()
{
    setPropertyIfEnabled(Timestamp, Poco::Timestamp());
}

void Packet::setProtocol(const std::string& protocol)
{
    setPropertyIfEnabled(Protocol, protocol);
}

void Packet::setConnectorDescription(const std::string& description)
{
    setPropertyIfEnabled(ConnectorDescription, description);
}

Poco::Timestamp Packet::getTimestamp() const
{
    return properties_.getProperty(Timestamp).extract<Poco::Timestamp>();
}

std::string Packet::getProtocol() const
{
    return properties_.getProperty(Protocol).extract<std::string>();
}

std::string Packet::getConnectorDescription() const
{
    return properties_.getProperty(ConnectorDescription).extract<std::string>();
}

utility::PropertyCollection Packet::decode() const
{
    utility::PropertyCollection result(properties_);
    decodeImpl(result);
    return result;
}

void Packet::decodeImpl(utility::PropertyCollection& collection) const
{
    const std::vector<uint8_t>& bytes = getBuffer();
    collection.setProperty("frame.data", bytes);
    collection.setProperty("frame.size", static_cast<uint64_t>(bytes.size()));
}

void Packet::raiseException(const std::string& message)
{
    throw Poco::Exception(message, 0);
}

} // namespace tarvo::connector

/*
 * Keeps a datapoint's texts, size and payload as named properties, not as members. Text getters
 * return a reference to the stored string, while number and size are converted to int on each
 * call. setDataChecked() and getDataChecked() add an exact length check around the payload access
 * and throw Poco::DataFormatException on a mismatch.
 */
#include "knx/Datapoint.h"

#include "utility/Lasting.h"

#include <Poco/Exception.h>


namespace tarvo {
namespace knx {

const std::string& Datapoint::Id = utility::lastingText("Dpt.Id");
const std::string& Datapoint::Number = utility::lastingText("Dpt.Number");
const std::string& Datapoint::Name = utility::lastingText("Dpt.Name");
const std::string& Datapoint::Text = utility::lastingText("Dpt.Text");
const std::string& Datapoint::SizeInBit = utility::lastingText("Dpt.SizeInBit");
const std::string& Datapoint::Data = utility::lastingText("Dpt.Data");

Datapoint::Datapoint() = default;

Datapoint::Datapoint(std::string id, const std::string& number, const std::string& name, const std::string& text,
                     const std::string& sizeInBits)
{
    setProperty(Id, id);
    setProperty(Number, number);
    setProperty(Name, name);
    setProperty(Text, text);
    setProperty(SizeInBit, sizeInBits);
    // Comes after SizeInBit is stored, because getSizeInBytes() reads that property: "16" gives
    // two zero bytes.
    setProperty(Data, std::vector<unsigned char>(static_cast<std::size_t>(getSizeInBytes()), 0));
}

Datapoint::~Datapoint() = default;

// Uses extract, which needs the stored value to be a std::string already and converts nothing.
const std::string& Datapoint::getStringRef(const std::string& key) const
{
    ScopedLock lock(getMutex());
    return getPropertyUnsafe(key).extract<std::string>();
}

const std::string& Datapoint::getId() const
{
    return getStringRef(Id);
}

const std::string& Datapoint::getName() const
{
    return getStringRef(Name);
}

const std::string& Datapoint::getText() const
{
    return getStringRef(Text);
}

int Datapoint::getNumber() const
{
    return getInt(Number);
}

int Datapoint::getSizeInBits() const
{
    return getInt(SizeInBit);
}

// Sizes below 8 bits, such as a 1-bit switch, still take one byte; 16 bits give 2.
int Datapoint::getSizeInBytes(int bits)
{
    return bits < 8 ? 1 : bits / 8;
}

int Datapoint::getSizeInBytes() const
{
    return getSizeInBytes(getSizeInBits());
}

const std::vector<unsigned char>& Datapoint::getData() const
{
    ScopedLock lock(getMutex());
    return getPropertyUnsafe(Data).extract<std::vector<unsigned char>>();
}

void Datapoint::setData(const std::vector<unsigned char>& data)
{
    setProperty(Data, data);
}

// Converts because the constructor stores numbers as text: "16" becomes 16.
int Datapoint::getInt(const std::string& key) const
{
    return getProperty(key).convert<int>();
}

namespace {

void checkLength(const std::vector<unsigned char>& data, std::size_t expectedLength)
{
    if (data.size() != expectedLength)
        throw Poco::DataFormatException("Invalid data length");
}

} // namespace

// Checks before storing, so a payload of the wrong length leaves the old data in place.
void setDataChecked(Datapoint& datapoint, const std::vector<unsigned char>& data, std::size_t expectedLength)
{
    checkLength(data, expectedLength);
    datapoint.setData(data);
}

// Checks on reading as well, since setData() accepts any length.
const std::vector<unsigned char>& getDataChecked(const Datapoint& datapoint, std::size_t expectedLength)
{
    const std::vector<unsigned char>& data = datapoint.getData();
    checkLength(data, expectedLength);
    return data;
}

} // namespace knx
} // namespace tarvo

#pragma once

#include "tarvo_export.h"
#include "utility/PropertyCollection.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tarvo {
namespace knx {

/// One KNX datapoint type and one encoded value of it.
///
/// Five texts describe the type: identifier ("DPT-9", "DPST-9-1"), number (the main number
/// of a main type, the subnumber of a subtype), name, description and size in bits. The two
/// numbers are kept as decimal texts and become integers only when read through getNumber()
/// and getSizeInBits(). The encoded value lives under "Dpt.Data" as an octet vector, octet 0
/// first.
///
/// The references that the string and data getters return point into the collection: they
/// stay valid until the same key is written again or the datapoint goes, and no lock is held
/// while the caller uses them.
class TARVO_EXPORT Datapoint : public utility::PropertyCollection
{
public:
    static const std::string& Id; ///< "Dpt.Id"
    static const std::string& Number; ///< "Dpt.Number"
    static const std::string& Name; ///< "Dpt.Name"
    static const std::string& Text; ///< "Dpt.Text"
    static const std::string& SizeInBit; ///< "Dpt.SizeInBit"
    static const std::string& Data; ///< "Dpt.Data"

    /// An empty collection: none of the keys exists.
    Datapoint();

    /// Stores the five texts (each write emits the modified signal) and then as many zero
    /// octets under "Dpt.Data" as getSizeInBytes() gives. A size text that is no decimal
    /// integer throws Poco::SyntaxException.
    Datapoint(std::string id, const std::string& number, const std::string& name, const std::string& text,
              const std::string& sizeInBits);

    ~Datapoint() override;

    /// The text under key; Poco::NotFoundException when the key is missing,
    /// Poco::InvalidAccessException when the value is empty, Poco::BadCastException when it
    /// is no string.
    const std::string& getStringRef(const std::string& key) const;

    const std::string& getId() const;
    const std::string& getName() const;
    const std::string& getText() const;

    /// The number and the size in bits as integers: a stored int as it is, a text parsed as
    /// a decimal integer (Poco::SyntaxException when it is none).
    int getNumber() const;
    int getSizeInBits() const;

    /// The octets that hold a value of the given bit count: 1 up to 7 bits (0 and negative
    /// counts included), the count divided by 8 and rounded down from 8 bits on.
    static int getSizeInBytes(int bits);
    int getSizeInBytes() const;

    const std::vector<unsigned char>& getData() const;

    /// Replaces "Dpt.Data" by a copy of data, whatever its length.
    void setData(const std::vector<unsigned char>& data);

private:
    int getInt(const std::string& key) const;
};

// Length checks of the datapoint codecs. They belong to the library and are not exported.

/// Stores data when it holds exactly expectedLength octets; otherwise throws
/// Poco::DataFormatException "Invalid data length" and changes nothing.
void setDataChecked(Datapoint& datapoint, const std::vector<unsigned char>& data, std::size_t expectedLength);

/// The datapoint's octets when there are exactly expectedLength of them; otherwise throws
/// Poco::DataFormatException "Invalid data length".
const std::vector<unsigned char>& getDataChecked(const Datapoint& datapoint, std::size_t expectedLength);

} // namespace knx
} // namespace tarvo

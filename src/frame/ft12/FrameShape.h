#pragma once

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::frame {
class Buffer;
}

namespace tarvo::frame::ft12 {

/// True for an FT1.2 octet string: exactly the one octet 0xE5 (acknowledgement), exactly four
/// octets from 0x10 to 0x16 (fixed length), or more than six octets from 0x68 to 0x16 (variable
/// length). Nothing else is looked at: not the checksum, the second start octet or the lengths.
/// Never raises.
bool isValid(const Buffer& buffer);

/// The decoded form of the frame whose shape the octets have (AckFrame, FixedLengthFrame or
/// VariableLengthFrame over the octets, not copied); nothing for octets of no FT1.2 shape.
void toPropertyCollection(utility::PropertyCollection& collection, const Buffer& buffer);

} // namespace tarvo::frame::ft12

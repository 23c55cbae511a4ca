#pragma once

#include "frame/Buffer.h"

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::frame::vexo {

class VexoService;
class VexoServiceTCP;

/// Validity tests of the Vexo service frame in both its forms, as result codes; the first
/// failing check decides.
class VexoFrame
{
public:
    VexoFrame() = delete;

    /// 0 valid, 1 main service not 0xF0, 3 sub service outside the table, 4 fewer than 6
    /// octets, 5 a fixed-size sub service in a frame of another length.
    static int isValid(const VexoService& frame);
    /// 0 valid, 1 header size not 6 (or an invalid service frame behind the header, or a field
    /// that cannot be read), 2 version not 0x20, 3 service type not 0xF080, 4 a frame size
    /// larger than the octets present.
    static int isValid(const VexoServiceTCP& frame);
};

/// True when the octets form a valid service frame; 5 octets or fewer are refused before any
/// view is made, longer ones are viewed in place, never copied.
bool isValidServiceFrame(const Buffer& buffer);
/// True when the octets form a valid TCP frame; 9 octets or fewer are refused before any view
/// is made, longer ones are viewed in place, never copied.
bool isValidTCP(const Buffer& buffer);

/// The decoded form of a service frame, named after its sub service ("frame.name"
/// "GetDatapointValue.res" or "Unknown Vexo Service").
void toPropertyCollection(utility::PropertyCollection& collection, VexoService& frame);
/// The decoded form of a TCP frame: its own keys, the service frame's header fields that it
/// lacks, "frame.name" the sub service's name and "frame.protocol" "vexo.tcp".
/// BufferTooSmallException (0x7002) after its own keys when fewer than 6 octets follow the header.
void toPropertyCollection(utility::PropertyCollection& collection, VexoServiceTCP& frame);

} // namespace tarvo::frame::vexo

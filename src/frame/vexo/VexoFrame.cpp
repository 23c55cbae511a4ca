/*
 * Checks Vexo service frames, bare or behind a TCP header, and decodes them into property
 * collections. The buffer tests refuse short input, lay a view over the octets and ask the
 * matching isValid. The TCP paths end in the service paths: validation passes the data behind the
 * header on, and decoding merges the inner frame's properties into the outer ones.
 */
#include "frame/vexo/VexoFrame.h"

#include "frame/vexo/VexoService.h"
#include "frame/vexo/VexoServiceTCP.h"
#include "frame/vexo/VexoSubServiceTypes.h"
#include "utility/Lasting.h"
#include "utility/PropertyCollection.h"

namespace tarvo::frame::vexo {

namespace {

const std::string& KeyName = utility::lastingText("frame.name");
const std::string& KeyProtocol = utility::lastingText("frame.protocol");
const std::string& TcpProtocol = utility::lastingText("vexo.tcp");

/// A read-only view of the buffer's octets; the tests only read through it.
template <class Frame>
Frame viewOf(const Buffer& buffer)
{
    return Frame(const_cast<std::uint8_t*>(buffer.getPointer()), buffer.getSize(), Buffer::Reference);
}

} // namespace

int VexoFrame::isValid(const VexoService& frame)
{
    if (frame.getMainService() != VexoService::MainServiceCode)
        return 1;
    const VexoSubServiceType* type = findVexoSubServiceType(frame.getSubService());
    if (type == nullptr)
        return 3;
    if (frame.getSize() < VexoService::FixedSize)
        return 4;
    // A table size of 0 marks a sub service of variable length, for which the minimum above is the
    // only size check.
    if (type->size != 0 && frame.getSize() != type->size)
        return 5;
    return 0;
}

int VexoFrame::isValid(const VexoServiceTCP& frame)
{
    try
    {
        if (frame.getHeaderSize() != VexoServiceTCP::HeaderSizeValue)
            return 1;
        if (frame.getVersion() != VexoServiceTCP::VersionValue)
            return 2;
        if (frame.getServiceType() != VexoServiceTCP::ServiceTypeValue)
            return 3;
        if (frame.getFrameSize() > frame.getSize())
            return 4;
        // The inner result is reduced to yes or no: an unknown sub service, 3 on its own, comes
        // out as 1 here.
        return isValidServiceFrame(frame.getData()) ? 0 : 1;
    }
    catch (...)
    {
        return 1;
    }
}

bool isValidServiceFrame(const Buffer& buffer)
{
    if (buffer.getSize() < VexoService::FixedSize)
        return false;
    return VexoFrame::isValid(viewOf<VexoService>(buffer)) == 0;
}

bool isValidTCP(const Buffer& buffer)
{
    if (buffer.getSize() < VexoServiceTCP::FixedSize)
        return false;
    return VexoFrame::isValid(viewOf<VexoServiceTCP>(buffer)) == 0;
}

void toPropertyCollection(utility::PropertyCollection& collection, VexoService& frame)
{
    frame.toPropertyCollection(collection);
    collection.setProperty(KeyName, getVexoSubServiceTypeDescription(frame.getSubService()));
}

void toPropertyCollection(utility::PropertyCollection& collection, VexoServiceTCP& frame)
{
    frame.toPropertyCollection(collection);
    Buffer data = frame.getData();
    // The service view refers to the octets of data, so data has to stay alive until decoding is
    // done.
    VexoService service(data.getPointer(), data.getSize(), Buffer::Reference);
    utility::PropertyCollection inner;
    toPropertyCollection(inner, service);
    // With false, join keeps the values the collection already holds, so the inner name has to be
    // set explicitly afterwards.
    collection.join(inner, false);
    collection.setProperty(KeyName, inner.getProperty(KeyName));
    collection.setProperty(KeyProtocol, TcpProtocol);
}

} // namespace tarvo::frame::vexo

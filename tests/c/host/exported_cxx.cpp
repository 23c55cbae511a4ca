// The exported C++ classes in a host that links only the shared library: the datapoint-type
// lookup and factory, the datapoint they give and its base, down to their typeinfo; the Vexo
// sub-service decoder and its description tables; the telegram map, the telegram factory and
// the link frame filled from properties; the frame decoder.
#include "frame/FrameDecoder.h"
#include "frame/knx/LPDU.h"
#include "frame/knx/TelegramFactory.h"
#include "frame/knx/TelegramMap.h"
#include "frame/vexo/VexoErrorCode.h"
#include "frame/vexo/VexoServerItem.h"
#include "frame/vexo/VexoSubServiceDecoder.h"
#include "knx/DatapointFactory.h"
#include "knx/DatapointTypes.h"

#include "host_check.h"

#include <exception>
#include <memory>
#include <vector>

using tarvo::knx::Datapoint;
using tarvo::knx::DatapointFactory;
using tarvo::knx::DatapointTypes;
using tarvo::utility::PropertyCollection;

int main()
{
    // The sub-type's enumerator directly follows its main type's, so "DPST-9-1" is Dpt9 + 1. An
    // unknown id does not throw but falls back to Dpt1, so a caller can't tell it from a real Dpt1
    // by the result.
    CHECK_INT(DatapointTypes::getTypeFromId("DPST-9-1"), DatapointTypes::Dpt9 + 1);
    CHECK_INT(DatapointTypes::getTypeFromId("no such type"), DatapointTypes::Dpt1);

    Datapoint temperature = DatapointFactory::create("DPST-9-1");
    CHECK_STR(temperature.getId().c_str(), "DPST-9-1");
    CHECK_STR(temperature.getName().c_str(), "DPT_Value_Temp");
    CHECK_INT(temperature.getSizeInBits(), 16);
    // A new datapoint starts zeroed at its full size: 16 bits give two octets.
    CHECK(temperature.getData() == std::vector<unsigned char>(2, 0));
    // As a DPT 9 value, 0x0C1A has exponent 1 and mantissa 0x41A (1050), so 0.01 * 1050 * 2 =
    // 21.00.
    temperature.setData({0x0C, 0x1A});

    // The base class and the typeinfo of both come from the library as well.
    PropertyCollection& base = temperature;
    CHECK(base.hasPropertyKey(Datapoint::Data));
    CHECK(dynamic_cast<Datapoint*>(&base) == &temperature);

    // A copy owns its data: writing to it must leave the first datapoint's octets as they were.
    Datapoint copy = temperature;
    copy.setData({1, 2});
    CHECK(temperature.getData() == (std::vector<unsigned char>{0x0C, 0x1A}));
    CHECK(copy.getData() == (std::vector<unsigned char>{1, 2}));

    bool refused = false;
    try
    {
        // Count is no type of its own, so the factory has to throw. The handler matches by base
        // class, which also needs the exception's typeinfo to agree between library and host.
        DatapointFactory::create(DatapointTypes::Count);
    }
    catch (const std::exception&)
    {
        refused = true;
    }
    CHECK(refused);

    CHECK(!tarvo::frame::vexo::VexoServerItem::getDescription(1).empty());
    CHECK(!tarvo::frame::vexo::VexoErrorCode::getDescription(0).empty());
    PropertyCollection decoded;
    tarvo::frame::vexo::decodeVexoSubService(decoded, 0x00, 0, 0, {});
    CHECK(!decoded.hasPropertyKey("error_code"));

    using namespace tarvo::frame::knx;
    CHECK_INT(TelegramMap::instance().find("MFuncPropCon"), 58);
    // The lookup is case-sensitive and gives 0 for a name it does not find.
    CHECK_INT(TelegramMap::instance().find("mfuncpropcon"), 0);
    PropertyCollection telegram;
    telegram.setProperty("property_id", 11);
    telegram.setProperty("Source", 0x1101);
    telegram.setProperty("Destination", 0x1105);
    // Only property_id comes from the collection (11 is 0x0B). Object index 0, count 1 and start
    // index 1 are defaults; the last two share 0x10 0x01, four bits of count and twelve of start.
    const tarvo::frame::Buffer read = tarvo::frame::knx::factoryBuffer("PropertyValueRead", telegram);
    CHECK(read.getVector() == (std::vector<unsigned char>{0x03, 0xD5, 0x00, 0x0B, 0x10, 0x01}));
    const std::shared_ptr<tarvo::frame::AbstractProtocolFrame> frame = tarvo::frame::knx::factory("GroupValueRead", telegram);
    CHECK(frame && frame->getSize() == 2);
    LPDU link(0x11);
    createTelegram_TL(link, "DataConnected", telegram);
    createTelegram_AL(link, "PropertyValueRead", telegram);
    // The octet 0x43 joins the transport layer's 0x40 (connected data, sequence 0) with the top
    // two bits of the service 0x3D5. The length octet before it, 0x05, counts what follows 0x43.
    CHECK(link.getVector()
          == (std::vector<unsigned char>{0x11, 0x00, 0x10, 0x00, 0x11, 0x01, 0x11, 0x05, 0x05, 0x43, 0xD5, 0x00, 0x0B,
                                         0x10, 0x01}));
    refused = false;
    try
    {
        // The additional information's length is a single octet, so 255 is the most it can state
        // and 256 must be refused.
        telegram.setProperty("AdditionalInfo", std::vector<unsigned char>(256));
        createTelegram_LL(link, telegram);
    }
    catch (const std::exception&)
    {
        refused = true;
    }
    CHECK(refused);

    CHECK_INT(tarvo::frame::getFrameType("usb"), 3);
    CHECK_INT(tarvo::frame::getFrameType("USB"), 0);
    // A group write from 0x1101 to group 0x0901; the last octet, 0x80, holds the write service and
    // the value 0 in its low six bits.
    const unsigned char groupWrite[] = {0x29, 0x00, 0xBC, 0xE0, 0x11, 0x01, 0x09, 0x01, 0x01, 0x00, 0x80};
    PropertyCollection detected;
    // With no frame type named, the decoder has to detect it from the octets; the call below names
    // "knx" instead.
    tarvo::frame::decode(detected, groupWrite, sizeof groupWrite);
    CHECK(detected.hasPropertyKey("message_code"));
    PropertyCollection named;
    tarvo::frame::decode(named, groupWrite, sizeof groupWrite, "knx");
    CHECK(named.hasPropertyKey("destination"));
    bool rejected = false;
    try
    {
        PropertyCollection empty;
        // The pointer is valid and only the size is 0, so it is the empty input that must throw.
        tarvo::frame::decode(empty, groupWrite, 0, "knx");
    }
    catch (const std::exception&)
    {
        rejected = true;
    }
    CHECK(rejected);
    return host_check_result();
}

// Frames built from text: the input's first line names a telegram (or a transport service), the
// rest is a property-collection text "key:value,key:value". The collection is read from it, the
// telegram factory builds the frame of that name, whose decoded form is rendered, and the
// link-frame builders fill a cEMI link frame from the same collection.
//
// Documented failures: those the telegram factory and the builders name (Poco::RangeException,
// SyntaxException, BadCastException, InvalidAccessException, BufferTooSmallException,
// OutOfBoundsException). Reading the collection from text fails never.

#include "FuzzInput.h"

#include "frame/FrameException.h"
#include "frame/knx/LPDU.h"
#include "frame/knx/TelegramFactory.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>

namespace {

volatile std::uint64_t sink;

/// Runs one build; a documented failure ends it.
template <class Build>
void build(Build&& run)
{
    tarvo::fuzz::tolerating<Poco::RangeException, Poco::SyntaxException, Poco::BadCastException,
                            Poco::InvalidAccessException, tarvo::frame::BufferTooSmallException,
                            tarvo::frame::OutOfBoundsException>(run);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace fk = tarvo::frame::knx;
    const std::string input = tarvo::fuzz::text(data, size);
    const std::size_t newline = input.find('\n');
    const std::string name = input.substr(0, newline);
    const std::string rest = newline == std::string::npos ? std::string() : input.substr(newline + 1);
    const tarvo::utility::PropertyCollection collection = tarvo::utility::createPropertyCollection(rest);
    sink = sink + collection.toString().size();

    build([&] {
        const std::shared_ptr<tarvo::frame::AbstractProtocolFrame> frame = fk::factory(name, collection);
        if (frame)
        {
            tarvo::utility::PropertyCollection decoded;
            frame->toPropertyCollection(decoded);
            sink = sink + decoded.toString().size();
        }
    });
    build([&] { sink = sink + fk::factoryBuffer(name, collection).getSize(); });
    build([&] {
        fk::LPDU link;
        fk::createTelegram_TL(link, name, collection);
        tarvo::utility::PropertyCollection decoded;
        link.toPropertyCollection(decoded);
    });
    build([&] {
        fk::LPDU link;
        fk::createTelegram_AL(link, name, collection);
        tarvo::utility::PropertyCollection decoded;
        link.toPropertyCollection(decoded);
    });
    return 0;
}

#include "frame/knx/Factory/ApduFactory.h"

#include "frame/AbstractProtocolFrame.h"
#include "frame/FrameCodec.h"
#include "frame/NestedPart.h"
#include "frame/knx/Apci.h"
#include "utility/HexDump.h"
#include "utility/Lasting.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace tarvo::frame::knx {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.frame.knx.Factory");
    return instance;
}

/// The views the factory makes, ordered by APCI (table order within one APCI), built once.
const std::vector<const ApduView*>& byApci()
{
    static const auto& views = utility::lastingValue([] {
        std::vector<const ApduView*> sorted;
        for (std::size_t i = 0; i < apduViewCount(); ++i)
            if (apduViews()[i].make != nullptr)
                sorted.push_back(&apduViews()[i]);
        std::stable_sort(sorted.begin(), sorted.end(), [](const ApduView* a, const ApduView* b) {
            return a->descriptor->apci < b->descriptor->apci;
        });
        return sorted;
    }());
    return views;
}

bool admits(const ApduSizeTest& sizes, const Buffer& apdu)
{
    if (apdu.getSize() < sizes.fewest || apdu.getSize() > sizes.most)
        return false;
    return sizes.flagValue == ApduSizeTest::NoFlag
           || FrameCodec::readNumber(apdu, *sizes.flag) == static_cast<std::uint32_t>(sizes.flagValue);
}

} // namespace

std::shared_ptr<Buffer> createPolymorphicAPDU(const Buffer& apdu, bool copy)
{
    const std::uint16_t apci = getApci(apdu);
    const Buffer::Mode mode = copy ? Buffer::Copy : Buffer::Reference;
    // The views take caller octets as writable; a view made here over a const buffer is the
    // caller's to keep read-only, as the buffer it came from.
    auto* octets = const_cast<std::uint8_t*>(apdu.getPointer());
    const auto plain = [&] { return std::make_shared<Buffer>(octets, apdu.getSize(), mode); };

    const std::vector<const ApduView*>& views = byApci();
    const auto first = std::lower_bound(views.begin(), views.end(), apci,
                                        [](const ApduView* v, std::uint16_t code) { return v->descriptor->apci < code; });
    if (first == views.end() || (*first)->descriptor->apci != apci)
    {
        poco_warning(logger(), fmt::format("Unsupported APCI {}", apci));
        return plain();
    }
    try
    {
        for (auto it = first; it != views.end() && (*it)->descriptor->apci == apci; ++it)
            if (admits((*it)->sizes, apdu))
                return (*it)->make(octets, apdu.getSize(), mode);
    }
    catch (const Poco::Exception&)
    {
        // below the view's minimum size
    }
    return plain();
}

void joinApdu(utility::PropertyCollection& collection, const Buffer& apdu) noexcept
{
    try
    {
        const std::shared_ptr<Buffer> view = createPolymorphicAPDU(apdu, false);
        const utility::HexDump::Range hidden = utility::HexDump::apduKeyMaterial(apdu.getPointer(), apdu.getSize());
        if (hidden.first >= hidden.last || dynamic_cast<const AbstractProtocolFrame*>(view.get()) != nullptr)
        {
            joinNestedPart(collection, "apdu", *view); // a typed view hides its keys itself
            return;
        }
        // An APDU that no view takes, too short for its view, may still hold key octets.
        std::vector<std::uint8_t> octets = view->getVector();
        FrameCodec::zeroKeyOctets(octets, 0, hidden);
        joinNestedPart(collection, "apdu", Buffer(octets));
    }
    catch (...)
    {
        // the APDU adds nothing
    }
}

} // namespace tarvo::frame::knx

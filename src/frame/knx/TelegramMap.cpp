#include "frame/knx/TelegramMap.h"

#include "frame/knx/TelegramFactory.h"
#include "utility/Lasting.h"

#include <Poco/SingletonHolder.h>

namespace tarvo::frame::knx {

TelegramMap& TelegramMap::instance()
{
    // The holder is kept, so it never deletes the map: a worker may decode a telegram while
    // the process ends.
    static Poco::SingletonHolder<TelegramMap>& holder =
        utility::lasting(std::make_unique<Poco::SingletonHolder<TelegramMap>>());
    return *holder.get();
}

TelegramMap::TelegramMap()
{
    const TelegramFactory::Builder* builders = TelegramFactory::builders();
    for (std::size_t i = 0; i < TelegramFactory::builderCount(); ++i)
        _numbers.emplace(builders[i].name, static_cast<int>(i + 1));
}

TelegramMap::~TelegramMap() = default;

int TelegramMap::find(const std::string& name) const
{
    const auto found = _numbers.find(name);
    return found == _numbers.end() ? 0 : found->second;
}

} // namespace tarvo::frame::knx

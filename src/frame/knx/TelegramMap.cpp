#include "frame/knx/TelegramMap.h"

#include "frame/knx/TelegramFactory.h"

#include <Poco/SingletonHolder.h>

namespace tarvo::frame::knx {

TelegramMap& TelegramMap::instance()
{
    static Poco::SingletonHolder<TelegramMap> holder;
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

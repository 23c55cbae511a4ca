#pragma once

#include "tarvo_export.h"

#include <map>
#include <string>

namespace tarvo::frame::knx {

/// The telegram names of the telegram factory with their numbers: each name is the name of a
/// frame class of this namespace, numbered 1 to 121 in the order of the factory's builders.
/// Built once, on first use, and never changed afterwards.
class TARVO_EXPORT TelegramMap
{
public:
    /// The process-wide map, created on first use under the lock of its holder.
    static TelegramMap& instance();

    /// Every telegram of the factory under its number.
    TelegramMap();
    TelegramMap(const TelegramMap&) = delete;
    TelegramMap& operator=(const TelegramMap&) = delete;
    ~TelegramMap();

    /// The number of the telegram of exactly that name (byte for byte, case-sensitive), 0 for none.
    int find(const std::string& name) const;

private:
    std::map<std::string, int> _numbers;
};

} // namespace tarvo::frame::knx

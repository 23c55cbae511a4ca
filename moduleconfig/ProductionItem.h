#pragma once

#include "tarvo_mc.h"

#include <array>
#include <cstdint>

namespace tarvo::moduleconfig {

/// One production item of a module: its buffer in the caller's mc_t, and where the plain path
/// keeps it, a property of the device object (one element at start index 1).
struct ProductionItem
{
    uint8_t* mc_t::*field;
    const char* name;
    std::uint8_t propertyId;
    std::uint32_t length;

    /// The items in the order of mc_t, which is the order they are read and written in.
    static const std::array<ProductionItem, 5> Items;

    /// The item's buffer in the record (null: skipped).
    uint8_t* in(const mc_t& record) const { return record.*field; }
};

} // namespace tarvo::moduleconfig

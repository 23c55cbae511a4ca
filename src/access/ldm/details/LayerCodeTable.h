#pragma once

#include <cstddef>

namespace tarvo::access {

/// A layer code of the library and the value an interface uses for it.
struct LayerCodePair
{
    unsigned int layer;
    unsigned int value;
};

/// Looks layer codes up in an interface's table of values, both ways. A code or value without
/// a pair raises UnsupportedLayerException (4101).
class LayerCodeTable
{
public:
    template <std::size_t N>
    constexpr explicit LayerCodeTable(const LayerCodePair (&pairs)[N]) : _pairs(pairs), _count(N)
    {}

    unsigned int toInterface(unsigned int layer) const;
    unsigned int fromInterface(unsigned int value) const;

private:
    const LayerCodePair* _pairs;
    std::size_t _count;
};

} // namespace tarvo::access

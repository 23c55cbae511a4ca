/*
 * Translates layer codes by searching a pair array that the table only points to, so the array
 * must outlive it.
 */
#include "access/ldm/details/LayerCodeTable.h"

#include "access/core/AccessPortException.h"

namespace tarvo::access {

unsigned int LayerCodeTable::toInterface(unsigned int layer) const
{
    // With duplicate layers, the earlier pair wins.
    for (std::size_t i = 0; i < _count; ++i)
        if (_pairs[i].layer == layer)
            return _pairs[i].value;
    throw UnsupportedLayerException();
}

unsigned int LayerCodeTable::fromInterface(unsigned int value) const
{
    for (std::size_t i = 0; i < _count; ++i)
        if (_pairs[i].value == value)
            return _pairs[i].layer;
    throw UnsupportedLayerException();
}

} // namespace tarvo::access

/*
 * Builds datapoints from rows of the type table; the identifier form first resolves its text to an
 * index, so both forms share one lookup and one failure.
 */
#include "knx/DatapointFactory.h"

#include "knx/DatapointTypeTable.h"
#include "knx/DatapointTypes.h"

#include <Poco/Exception.h>

namespace tarvo {
namespace knx {

Datapoint DatapointFactory::create(int index)
{
    const DatapointTypeRow* row = DatapointTypeTable::find(index);
    if (row == nullptr)
        throw Poco::Exception("Unsupported Datapoint Type");
    return Datapoint(row->id, row->number, row->name, row->text, row->sizeInBit);
}

Datapoint DatapointFactory::create(const std::string& id)
{
    return create(DatapointTypes::getTypeFromId(id));
}

} // namespace knx
} // namespace tarvo

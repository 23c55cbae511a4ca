#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// Test info of an object-index network parameter read: start instance, number of instances.
class ObjectIndex_Read_TestInfo : public Formatter
{
public:
    ObjectIndex_Read_TestInfo();
    ~ObjectIndex_Read_TestInfo() override;

    void setStartInstance(std::uint8_t instance) { startInstance_.set(instance); }
    std::uint8_t getStartInstance() const { return startInstance_.get(); }
    void setNumberOfInstances(std::uint8_t count) { numberOfInstances_.set(count); }
    std::uint8_t getNumberOfInstances() const { return numberOfInstances_.get(); }

private:
    ByteFormatter startInstance_;
    ByteFormatter numberOfInstances_;
};

} // namespace knx
} // namespace tarvo

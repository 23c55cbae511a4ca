#pragma once

#include "knx/Formatter.h"
#include "knx/SerialNumberFormatter.h"
#include "knx/WordFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// A serial number, a 16-bit address and a reserved field R: the layouts of the services
/// keyed by serial number.
template <class R>
class SerialNumberAddressFormatter : public Formatter
{
public:
    SerialNumberAddressFormatter()
    {
        addFormatter(&serialNumber_);
        addFormatter(&address_);
        addFormatter(&reserved_);
    }

    void setSerialNumber(const SixByteArray& serial) { serialNumber_.set(serial); }
    SixByteArray getSerialNumber() const { return serialNumber_.get(); }

protected:
    void setAddressWord(std::uint32_t address) { address_.set(static_cast<std::uint16_t>(address)); }
    std::uint32_t getAddressWord() const { return address_.get(); }

private:
    SerialNumberFormatter serialNumber_;
    WordFormatter address_;
    R reserved_;
};

} // namespace knx
} // namespace tarvo

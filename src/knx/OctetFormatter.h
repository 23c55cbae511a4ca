#pragma once

#include "knx/AbstractFormatter.h"
#include "knx/Buffer.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// Base of the one-octet fields whose bits are held as separate values (the control fields
/// and the EMI address-type/hop-count/length octet): the subclass splits an octet in set()
/// and composes it in get(); reading, writing and the defaults go through those two.
class OctetFormatter : public AbstractFormatter
{
public:
    explicit OctetFormatter(std::uint8_t defaultOctet) : defaultOctet_(defaultOctet) {}
    ~OctetFormatter() override;

    virtual void set(std::uint8_t octet) = 0;
    virtual std::uint8_t get() const = 0;

    std::uint64_t size() const override { return 1; }
    bool isValid() const override;
    /// Back to the default octet.
    void setDefaults() override;

protected:
    // Inline, so that a sealed octet field reads and writes its bits without a call.
    std::uint64_t readImpl(const Buffer& buffer) override
    {
        set(buffer.readByte(0));
        return size();
    }
    std::uint64_t writeImpl(Buffer& buffer) override
    {
        buffer.writeByte(0, get());
        return size();
    }

    /// The bit field of `width` bits at `shift` of `octet`, and `value` placed there.
    static std::uint8_t field(std::uint8_t octet, unsigned shift, unsigned width)
    {
        return static_cast<std::uint8_t>((octet >> shift) & ((1u << width) - 1u));
    }
    static std::uint8_t place(std::uint8_t value, unsigned shift, unsigned width)
    {
        return static_cast<std::uint8_t>((value & ((1u << width) - 1u)) << shift);
    }

private:
    std::uint8_t defaultOctet_;
};

} // namespace knx
} // namespace tarvo

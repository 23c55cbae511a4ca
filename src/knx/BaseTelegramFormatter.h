#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/GreedyFormatter.h"
#include "knx/SealedFormatter.h"

#include <cstdint>
#include <vector>

namespace tarvo {
namespace knx {

/// The root of every telegram and local management message: the message code is always the
/// first octet; the payload formatter is built here but appended last by the concrete telegram.
class BaseTelegramFormatter : public Formatter
{
public:
    BaseTelegramFormatter();
    ~BaseTelegramFormatter() override;

    void setMessageCode(std::uint8_t code) { messageCode_.set(code); }
    std::uint8_t getMessageCode() const { return messageCode_.get(); }

    void setData(const std::vector<std::uint8_t>& data) { payload_.setBuffer(data); }
    /// Takes the bytes over without copying them.
    void setData(std::vector<std::uint8_t>&& data);
    const std::vector<std::uint8_t>& getData() const { return payload_.getBuffer(); }
    std::vector<std::uint8_t>& getData() { return payload_.getBuffer(); }

    GreedyFormatter& getGreedyFormatter() { return payload_; }
    const GreedyFormatter& getGreedyFormatter() const { return payload_; }

protected:
    // The first child and the payload, as their sealed classes (see Formatter::readMembers()).
    SealedFormatter<ByteFormatter>& messageCodeField() { return messageCode_; }
    SealedFormatter<GreedyFormatter>& payloadField() { return payload_; }

private:
    SealedFormatter<ByteFormatter> messageCode_;
    SealedFormatter<GreedyFormatter> payload_;
};

} // namespace knx
} // namespace tarvo

#pragma once

#include <cstdint>

namespace tarvo {
namespace knx {

/// Binds a telegram class F (a BaseTelegramFormatter) to one message code. With AppendGreedy
/// the frame's payload formatter is appended as the last child; with CheckCode the telegram is
/// valid only with that message code. Everything else is F's.
template <class F, std::uint8_t Code, bool AppendGreedy, bool CheckCode>
class GenericTelegram : public F
{
public:
    using FrameType = F;
    static constexpr std::uint8_t MessageCode = Code;

    GenericTelegram()
    {
        this->setMessageCode(Code);
        if constexpr (AppendGreedy)
            this->addFormatter(&this->getGreedyFormatter());
    }

    ~GenericTelegram() override = default;

    bool isValid() const override
    {
        if constexpr (CheckCode)
        {
            if (this->getMessageCode() != Code)
                return false;
        }
        return F::isValid();
    }
};

} // namespace knx
} // namespace tarvo

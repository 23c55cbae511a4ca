#pragma once

#include "knx/ApplicationTelegramDefaults.h"
#include "knx/GreedyFormatter.h"
#include "knx/cemi/Frame.h"

#include <cstdint>
#include <type_traits>

namespace tarvo {
namespace knx {

namespace detail {

// The payload of a scaffold: a member of class P, or, for GreedyFormatter, the frame's own
// payload formatter (no second byte vector).
template <class T, class P>
class ScaffoldPayload : public T
{
protected:
    P& payloadFormatter() { return payload_; }
    const P& payloadFormatter() const { return payload_; }

private:
    P payload_;
};

template <class T>
class ScaffoldPayload<T, GreedyFormatter> : public T
{
protected:
    GreedyFormatter& payloadFormatter() { return this->getGreedyFormatter(); }
    const GreedyFormatter& payloadFormatter() const { return this->getGreedyFormatter(); }
};

} // namespace detail

/// One application service on a cEMI telegram T (a GenericTelegram over cemi::Frame): a fixed
/// APCI and the service's payload formatter P appended last.
///
/// A new scaffold is ready to send: message code, APCI, the APCI's default address type and
/// (unless the payload is the greedy formatter of the group-value write and response) its
/// default system-broadcast flag are set; the caller sets the addresses and the payload.
/// Every write applies the APCI again, and isValid() also demands the APCI (data bits of a
/// short APCI excluded).
///
/// A named telegram type of the catalogue is one line (see TARVO_KNX_APPLICATION_TELEGRAM).
template <class T, std::uint16_t Apci, class P>
class ApplicationTelegramScaffold : public detail::ScaffoldPayload<T, P>
{
    static_assert(std::is_base_of_v<cemi::Frame, T>, "an application telegram is a cEMI telegram");

public:
    using TelegramType = T;
    using PayloadFormatter = P;
    static constexpr std::uint16_t ServiceApci = Apci;
    static constexpr bool HasGreedyPayload = std::is_same_v<P, GreedyFormatter>;

    ApplicationTelegramScaffold()
    {
        this->addFormatter(&this->payloadFormatter());
        ApplicationTelegramScaffold::setDefaults();
    }

    ~ApplicationTelegramScaffold() override = default;

    bool isValid() const override { return T::isValid() && this->getApci() == Apci; }

    /// cEMI defaults, then the APCI and its defaults; the payload keeps its values.
    void setDefaults() override
    {
        T::setDefaults();
        ApplicationTelegramDefaults::apply(*this, Apci, !HasGreedyPayload);
    }

    P& getPayload() { return this->payloadFormatter(); }
    const P& getPayload() const { return this->payloadFormatter(); }

protected:
    void prepareWrite() override
    {
        this->setApci(Apci);
        T::prepareWrite();
    }
};

} // namespace knx
} // namespace tarvo

/// Declares, inside namespace tarvo::knx, the telegram type Name over a base telegram T: a class
/// template of its own that derives from the scaffold of the APCI and payload and adds nothing
/// (no constructor, field or virtual operation; the scaffold's default constructor makes it):
/// TARVO_KNX_APPLICATION_TELEGRAM(Memory_Read_Scaffold, 0x200, Memory_Read_Formatter);
#define TARVO_KNX_APPLICATION_TELEGRAM(Name, Apci, Payload)                          \
    template <class T>                                                              \
    class Name : public ::tarvo::knx::ApplicationTelegramScaffold<T, Apci, Payload> \
    {                                                                               \
    }

#pragma once

#include "knx/Formatter.h"
#include "knx/KnxNetIpHeader.h"
#include "knx/SealedFormatter.h"

namespace tarvo {
namespace knx {

class KnxNetIpBody;

/// A KNXnet/IP message: the header and one body. The body belongs to the typed subclass;
/// the frame only points at it. The header's total length follows the body on every write.
class KnxNetIpFrame : public Formatter
{
public:
    KnxNetIpFrame();
    ~KnxNetIpFrame() override;

    /// Header and body valid, and the header names the body's service type unless the body
    /// accepts any. A frame without a body is not valid.
    bool isValid() const override;
    /// Header service type := the body's; header body length := the body's size.
    /// Throws Poco::RangeException when the body is longer than the header can say.
    void setDefaults() override;

    /// Records the body, appends it after the header and runs setDefaults().
    void setBody(KnxNetIpBody* body);

    KnxNetIpHeader& getHeader() { return header_; }
    const KnxNetIpHeader& getHeader() const { return header_; }
    KnxNetIpBody* getKnxNetIpBody() { return body_; }
    const KnxNetIpBody* getKnxNetIpBody() const { return body_; }

protected:
    /// Header body length := the body's size.
    void prepareWrite() override;

    /// The first child, as its sealed class (see Formatter::readMembers()).
    SealedFormatter<KnxNetIpHeader>& headerField() { return header_; }

private:
    std::uint64_t bodySize() const;

    SealedFormatter<KnxNetIpHeader> header_;
    KnxNetIpBody* body_ = nullptr;
};

/// A frame of one body class B, which it holds as a member: the typed frames of the message
/// catalogue are one-line aliases of it. A new frame already carries the body's service type
/// and the right total length.
template <class B>
class KnxNetIpTypedFrame : public KnxNetIpFrame
{
public:
    using BodyType = B;

    KnxNetIpTypedFrame() { setBody(&body_); }

    B& getBody() { return body_; }
    const B& getBody() const { return body_; }

protected:
    /// Header and body bound to their classes while they are the only children, as the
    /// constructors appended them.
    std::uint64_t readImpl(const Buffer& buffer) override
    {
        if (!this->isAppendOnly() || this->children().size() != 2)
            return KnxNetIpFrame::readImpl(buffer);
        return this->readMembers(buffer, 0, this->headerField(), body_);
    }

private:
    SealedFormatter<B> body_;
};

} // namespace knx
} // namespace tarvo

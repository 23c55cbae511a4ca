#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/FrameCodec.h"
#include "frame/FrameDescriptor.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::frame {

/// The shared shape of a typed frame view.
///
/// A frame class derives from FrameView<Itself> (directly or through a family
/// template that adds shared accessors) and declares itself once:
///
///     class PropertyValueRead final : public FrameView<PropertyValueRead>
///     {
///     public:
///         static constexpr FieldDescriptor ObjectIndex = u8("object_index", 2);
///         static constexpr FieldDescriptor Fields[] = {ObjectIndex, ...};          // decoded order
///         static constexpr FieldDefault Defaults[] = {{NrOfElem, 1}, ...};   // after the APCI
///         static constexpr FrameDescriptor Descriptor =
///             frameDescriptor("PropertyValueRead", "knx", ApciForm::Long10, 0x3D5, 6, Fields, Defaults);
///         using FrameView::FrameView;
///         std::uint8_t getObjectIndex() const { return readField<ObjectIndex>(); }
///         void setObjectIndex(std::uint8_t v) { writeField<ObjectIndex>(v); }
///     };
///
/// Field kinds: bits()/u8()/u16() numbers, secret() (never shown decoded), block()
/// (fixed run of octets), secretBlock() (a block never shown decoded), tail() (octets
/// to the end), text() (a zero-padded text), measured() (octets up to the structure
/// length in octet 0), and run() with its trailer() (the octets between a fixed head and
/// a trailer of fixed width that stays last; writing the run resizes the frame), and
/// counted() (as many octets as an earlier octet says, with the fields behind it declared
/// behindLength()). A tail, run or counted part keyed "data" gives the class
/// getData()/setData(); other byte fields use readBytes/writeBytes, texts readText/writeText.
/// The constructors, setAPCI/getAPCI, setDefaults, the decoded form, its static
/// form and fromPropertyCollection all follow from Descriptor. The class adds no data member.
///
/// A view that extends another view names it as Base (FrameView<DeviceInformationDIB, DIB>):
/// Base's constructors and defaults run first, then the derived class's, and Descriptor
/// lists every field the decoded form shows, Base's among them.
template <class Derived, class Base = AbstractProtocolFrame>
class FrameView : public Base
{
public:
    /// Over caller bytes, copied or viewed; BufferTooSmallException (0x7002) below the minimum size.
    FrameView(std::uint8_t* data, std::size_t length, Buffer::Mode mode)
        : Base(data, FrameCodec::checkMinimum(Derived::Descriptor, length), mode)
    {
    }

    /// The default size, zero-filled, then the defaults.
    FrameView()
        : Base(Derived::Descriptor.defaultSize, Derived::Descriptor.defaultSize)
    {
        FrameCodec::applyDefaults(*this, Derived::Descriptor);
    }

    /// Only for frames with a variable part (a tail, run, counted or measured part): size octets in
    /// use, room for capacity, then the defaults.
    FrameView(std::size_t size, std::size_t capacity)
        : Base(size, capacity)
    {
        static_assert(Derived::Descriptor.hasTail() || Derived::Descriptor.hasMeasured(),
                      "only frames with a variable part take (size, capacity)");
        FrameCodec::applyDefaults(*this, Derived::Descriptor);
    }

    /// The minimum size, zero-filled and without defaults, then fromPropertyCollection.
    explicit FrameView(const utility::PropertyCollection& collection)
        : Base(Derived::Descriptor.minSize, Derived::Descriptor.minSize)
    {
        fromPropertyCollection(collection);
    }

    void setAPCI(std::uint16_t apci)
    {
        static_assert(Derived::Descriptor.apciForm != ApciForm::None, "frame has no APCI");
        FrameCodec::writeApci(*this, Derived::Descriptor, apci);
    }
    std::uint16_t getAPCI() const
    {
        static_assert(Derived::Descriptor.apciForm != ApciForm::None, "frame has no APCI");
        return FrameCodec::readApci(*this, Derived::Descriptor);
    }

    void setDefaults() override
    {
        Base::setDefaults();
        FrameCodec::applyDefaults(*this, Derived::Descriptor);
    }

    void toPropertyCollection(utility::PropertyCollection& collection) const override
    {
        FrameCodec::decode(*this, Derived::Descriptor, collection);
    }

    /// The static form: one value per field in field order (numbers; a Buffer or an octet vector
    /// for a byte field; a text for a text field), written under the field keys exactly as passed;
    /// no "frame." key, no "apci". Secrets, and key material that the values would put into the
    /// frame, show as the decoded form shows them. A class that declares
    /// `static constexpr std::size_t StaticFormFrom = n;` leaves its first n fields out of it: they
    /// must be the first n fields of its Base's Descriptor, in the same order, or the view does
    /// not compile.
    template <class First, class... Rest>
    static void toPropertyCollection(utility::PropertyCollection& collection, const First& first, const Rest&... rest)
    {
        static_assert(1 + sizeof...(Rest) == Derived::Descriptor.fieldCount - staticFormFrom(), "one value per field");
        writeStaticForm(collection, std::make_index_sequence<1 + sizeof...(Rest)>{}, first, rest...);
    }

    void fromPropertyCollection(const utility::PropertyCollection& collection)
    {
        FrameCodec::encode(*this, Derived::Descriptor, collection);
    }

    /// Frames whose tail is keyed "data": a view of the tail, valid while the frame lives and is not grown.
    template <class D = Derived, std::enable_if_t<D::Descriptor.hasDataTail(), int> = 0>
    Buffer getData() const
    {
        return FrameCodec::readBytes(*this, Derived::Descriptor.fields[Derived::Descriptor.tailIndex()]);
    }
    /// Frames whose tail is keyed "data": grows the frame when data is longer than the tail, never shrinks it.
    template <class D = Derived, std::enable_if_t<D::Descriptor.hasDataTail(), int> = 0>
    void setData(const Buffer& data)
    {
        FrameCodec::writeBytes(*this, Derived::Descriptor.fields[Derived::Descriptor.tailIndex()], data);
    }

protected:
    ~FrameView() override
    {
        // Every view that is made checks the start of its static form here, used or not.
        static_assert(staticFormFrom() <= Derived::Descriptor.fieldCount, "the static form leaves out known fields");
    }
    FrameView(const FrameView&) = default;
    FrameView& operator=(const FrameView&) = default;

    /// A Number or Secret field, in the type its width calls for.
    template <const FieldDescriptor& Field>
    UIntFor<Field.width> readField() const
    {
        static_assert(!Field.isBytes() && Field.kind != FieldKind::Text, "use readBytes or readText");
        return static_cast<UIntFor<Field.width>>(FrameCodec::readNumber(*this, Field));
    }
    template <const FieldDescriptor& Field>
    void writeField(UIntFor<Field.width> value)
    {
        static_assert(!Field.isBytes() && Field.kind != FieldKind::Text, "use writeBytes or writeText");
        FrameCodec::writeNumber(*this, Field, value);
    }
    /// A view of a block or tail; valid while the frame lives and is not grown.
    template <const FieldDescriptor& Field>
    Buffer readBytes() const
    {
        static_assert(Field.isBytes(), "use readField for numbers");
        return FrameCodec::readBytes(*this, Field);
    }
    template <const FieldDescriptor& Field>
    void writeBytes(const Buffer& source)
    {
        static_assert(Field.isBytes(), "use writeField for numbers");
        FrameCodec::writeBytes(*this, Field, source);
    }
    template <const FieldDescriptor& Field>
    std::string readText() const
    {
        static_assert(Field.kind == FieldKind::Text, "readText reads text fields");
        return FrameCodec::readText(*this, Field);
    }
    template <const FieldDescriptor& Field>
    void writeText(const std::string& text)
    {
        static_assert(Field.kind == FieldKind::Text, "writeText writes text fields");
        FrameCodec::writeText(*this, Field, text);
    }

private:
    template <class D, class = void>
    struct StaticFormStart : std::integral_constant<std::size_t, 0>
    {
    };
    template <class D>
    struct StaticFormStart<D, std::void_t<decltype(D::StaticFormFrom)>>
        : std::integral_constant<std::size_t, D::StaticFormFrom>
    {
    };
    /// The number of leading fields the static form leaves out: the base structure's, checked
    /// against the base's field table, so that reordered fields cannot leave the wrong ones out.
    static constexpr std::size_t staticFormFrom()
    {
        constexpr std::size_t from = StaticFormStart<Derived>::value;
        if constexpr (from > 0)
            static_assert(Derived::Descriptor.beginsWith(Base::Descriptor, from),
                          "StaticFormFrom: the view's first fields must be its base's first fields, in its order");
        return from;
    }

    template <std::size_t... I, class... Values>
    static void writeStaticForm(utility::PropertyCollection& collection, std::index_sequence<I...>,
                                const Values&... values)
    {
        const FrameCodec::StaticValue all[] = {staticValue<I>(values)...};
        FrameCodec::writeStaticForm(collection, Derived::Descriptor, staticFormFrom(), all, sizeof...(I));
    }

    template <std::size_t I, class Value>
    static FrameCodec::StaticValue staticValue(const Value& value)
    {
        constexpr FieldDescriptor field = Derived::Descriptor.fields[staticFormFrom() + I];
        if constexpr (field.kind == FieldKind::Text)
        {
            static_assert(std::is_convertible_v<const Value&, std::string>, "a text for a text field");
            return {false, 0, Buffer(), std::string(value)};
        }
        else
        {
            constexpr bool buffer = std::is_convertible_v<const Value&, const Buffer&>;
            constexpr bool vector = std::is_same_v<Value, std::vector<std::uint8_t>>;
            static_assert((buffer || vector) == field.isBytes(),
                          "a Buffer or an octet vector for byte fields, numbers otherwise");
            if constexpr (buffer)
                return {true, 0, static_cast<const Buffer&>(value), {}};
            else if constexpr (vector)
                return {true, 0, Buffer(value), {}};
            else
                return {false, static_cast<std::uint64_t>(value), Buffer(), {}};
        }
    }
};

} // namespace tarvo::frame

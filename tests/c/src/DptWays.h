#pragma once

// The two ways to a datapoint family's octets, side by side: the codec on a datapoint of its
// main type (encode_DPTn, decode_DPTn) and the C functions (tarvo_dpt_encode_dptn,
// tarvo_dpt_decode_dptn). A family is declared once from its four functions; every row of its
// table then goes through both ways.

#include "knx/Datapoint.h"
#include "knx/DatapointFactory.h"
#include "support/ErrorCallbackRecorder.h"
#include "tarvo_dpt.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvo::test::dpt {

using Octets = std::vector<uint8_t>;

/// Bytes in caller memory that nothing may write.
constexpr uint8_t Guard = 0x5A;
constexpr std::size_t GuardBytes = 4;

/// The memory behind the out-pointers of a C decoder: one slot per result, all guard bytes
/// at first, so that a decoder that writes where or when it should not shows up.
class ResultSlots
{
public:
    static constexpr std::size_t Width = 32;
    static constexpr std::size_t Count = 6;

    ResultSlots() { _bytes.fill(Guard); }

    template <typename P>
    P* at(std::size_t slot)
    {
        return reinterpret_cast<P*>(_bytes.data() + Width * slot);
    }

    template <typename P>
    P read(std::size_t slot) const
    {
        P value;
        std::memcpy(&value, _bytes.data() + Width * slot, sizeof value);
        return value;
    }

    std::string text(std::size_t slot) const
    {
        const auto* begin = reinterpret_cast<const char*>(_bytes.data() + Width * slot);
        return std::string(begin, strnlen(begin, Width));
    }

    /// True when the bytes of the slot from offset on still hold the guard.
    bool untouchedFrom(std::size_t slot, std::size_t offset) const
    {
        for (std::size_t i = offset; i < Width; ++i)
            if (_bytes[Width * slot + i] != Guard)
                return false;
        return true;
    }

    bool untouched() const
    {
        for (std::size_t slot = 0; slot < Count; ++slot)
            if (!untouchedFrom(slot, 0))
                return false;
        return true;
    }

private:
    alignas(16) std::array<uint8_t, Width * Count> _bytes;
};

template <typename... V>
struct Family
{
    using Value = std::tuple<V...>;

    int index; ///< of the main type in the datapoint-type table
    std::size_t octets;
    uint32_t bits;
    std::function<void(knx::Datapoint&, const Value&)> encode;
    std::function<Value(const knx::Datapoint&)> decode;
    std::function<int32_t(uint8_t*, uint32_t*, const Value&)> encodeC;
    /// Decodes into the slots (all out-pointers null without them).
    std::function<int32_t(const uint8_t*, uint32_t, ResultSlots*)> decodeC;
    /// The results in the slots; expects nothing written behind them.
    std::function<Value(const ResultSlots&)> results;
};

namespace detail {

template <typename C, typename V>
C toC(const V& value)
{
    if constexpr (std::is_same_v<C, const char*>)
        return value.c_str();
    else
        return static_cast<C>(value);
}

template <typename Value, typename R>
Value decodeAll(R (*decode)(const knx::Datapoint&), const knx::Datapoint& datapoint)
{
    return Value(decode(datapoint));
}

template <typename Value, typename... R>
Value decodeAll(void (*decode)(const knx::Datapoint&, R&...), const knx::Datapoint& datapoint)
{
    Value value{};
    std::apply([&](auto&... results) { decode(datapoint, results...); }, value);
    return value;
}

template <typename... C, typename Value, std::size_t... I>
int32_t callEncoder(int32_t (*encode)(uint8_t*, uint32_t*, C...), uint8_t* data, uint32_t* length, const Value& value,
                    std::index_sequence<I...>)
{
    return encode(data, length, toC<C>(std::get<I>(value))...);
}

template <typename... P, std::size_t... I>
int32_t callDecoder(int32_t (*decode)(const uint8_t*, uint32_t, P*...), const uint8_t* data, uint32_t length,
                    ResultSlots* slots, std::index_sequence<I...>)
{
    return decode(data, length, (slots != nullptr ? slots->template at<P>(I) : nullptr)...);
}

template <typename V, typename P>
V resultIn(const ResultSlots& slots, std::size_t slot)
{
    if constexpr (std::is_same_v<P, char>)
    {
        const std::string text = slots.text(slot);
        EXPECT_TRUE(slots.untouchedFrom(slot, text.size() + 1)) << "bytes written behind the text";
        return text;
    }
    else
    {
        EXPECT_TRUE(slots.untouchedFrom(slot, sizeof(P))) << "bytes written behind result " << slot + 1;
        return static_cast<V>(slots.read<P>(slot));
    }
}

template <typename Value, typename... P, std::size_t... I>
Value resultsIn(const ResultSlots& slots, std::index_sequence<I...>)
{
    return Value(resultIn<std::tuple_element_t<I, Value>, P>(slots, I)...);
}

} // namespace detail

/// A family from its codec and its C functions; the values are the codec encoder's arguments.
template <typename... A, typename Decode, typename... C, typename... P>
Family<std::decay_t<A>...> family(int index, std::size_t octets, uint32_t bits, void (*encode)(knx::Datapoint&, A...),
                                  Decode decode, int32_t (*encodeC)(uint8_t*, uint32_t*, C...),
                                  int32_t (*decodeC)(const uint8_t*, uint32_t, P*...))
{
    static_assert(sizeof...(A) == sizeof...(C) && sizeof...(A) == sizeof...(P), "one value per argument");
    using F = Family<std::decay_t<A>...>;
    using Value = typename F::Value;
    F f{index, octets, bits, {}, {}, {}, {}, {}};
    f.encode = [encode](knx::Datapoint& datapoint, const Value& value) {
        std::apply([&](const auto&... values) { encode(datapoint, values...); }, value);
    };
    f.decode = [decode](const knx::Datapoint& datapoint) { return detail::decodeAll<Value>(decode, datapoint); };
    f.encodeC = [encodeC](uint8_t* data, uint32_t* length, const Value& value) {
        return detail::callEncoder(encodeC, data, length, value, std::index_sequence_for<A...>{});
    };
    f.decodeC = [decodeC](const uint8_t* data, uint32_t length, ResultSlots* slots) {
        return detail::callDecoder(decodeC, data, length, slots, std::index_sequence_for<P...>{});
    };
    f.results = [](const ResultSlots& slots) {
        return detail::resultsIn<Value, P...>(slots, std::index_sequence_for<P...>{});
    };
    return f;
}

/// A value, its octets and the value they decode to (the value itself when not given).
template <typename... V>
struct Row
{
    Row(std::tuple<V...> value, Octets octets)
        : Row(value, std::move(octets), value)
    {
    }
    Row(std::tuple<V...> value, Octets octets, std::tuple<V...> back)
        : value(std::move(value))
        , octets(std::move(octets))
        , back(std::move(back))
    {
    }

    std::tuple<V...> value;
    Octets octets;
    std::tuple<V...> back;
};

/// Octets and the value they decode to.
template <typename... V>
struct DecodeRow
{
    Octets octets;
    std::tuple<V...> value;
};

/// A value that does not encode, or octets that do not decode: the code of the C function and
/// the message of the codec's failure.
template <typename... V>
struct EncodeFailure
{
    std::tuple<V...> value;
    int32_t code;
    std::string message;
};

struct DecodeFailure
{
    Octets octets;
    int32_t code;
    std::string message;
};

/// The display text that the codec's failure has, or "" when it does not fail.
template <typename F>
std::string failureOf(F&& f, const std::string& message)
{
    try
    {
        f();
    }
    catch (const Poco::Exception& e)
    {
        EXPECT_EQ(e.message(), message);
        EXPECT_EQ(e.code(), 0);
        return e.displayText();
    }
    ADD_FAILURE() << "expected \"" << message << "\"";
    return "";
}

template <typename... V>
std::tuple<V...> decodedThroughC(const Family<V...>& f, const Octets& octets)
{
    ResultSlots slots;
    EXPECT_EQ(f.decodeC(octets.data(), static_cast<uint32_t>(octets.size()), &slots), 0);
    return f.results(slots);
}

template <typename... V>
void expectDecodes(const Family<V...>& f, const std::vector<DecodeRow<V...>>& rows)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::PrintToString(row.octets));
        knx::Datapoint datapoint = knx::DatapointFactory::create(f.index);
        datapoint.setData(row.octets);
        EXPECT_EQ(f.decode(datapoint), row.value);
        EXPECT_EQ(decodedThroughC(f, row.octets), row.value);
    }
}

/// Each row through both ways: the octets, the bits the C encoder reports (the rest of its
/// buffer untouched) and the value the octets decode to.
template <typename... V>
void expectRows(const Family<V...>& f, const std::vector<Row<V...>>& rows)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::PrintToString(row.value));
        knx::Datapoint datapoint = knx::DatapointFactory::create(f.index);
        f.encode(datapoint, row.value);
        EXPECT_EQ(datapoint.getData(), row.octets);
        EXPECT_EQ(f.decode(datapoint), row.back);

        Octets buffer(f.octets + GuardBytes, Guard);
        auto length = static_cast<uint32_t>(buffer.size());
        EXPECT_EQ(f.encodeC(buffer.data(), &length, row.value), 0);
        EXPECT_EQ(length, f.bits);
        EXPECT_EQ(Octets(buffer.begin(), buffer.begin() + static_cast<long>(f.octets)), row.octets);
        EXPECT_EQ(Octets(buffer.begin() + static_cast<long>(f.octets), buffer.end()), Octets(GuardBytes, Guard));
        EXPECT_EQ(decodedThroughC(f, row.octets), row.back);
    }
}

/// Each value fails in both ways; the datapoint keeps its octets, the C encoder writes neither
/// buffer nor length and records the codec's display text under its code.
template <typename... V>
void expectEncodeFailures(const Family<V...>& f, const std::vector<EncodeFailure<V...>>& rows)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::PrintToString(row.value));
        knx::Datapoint datapoint = knx::DatapointFactory::create(f.index);
        const Octets before(f.octets, 0xA5);
        datapoint.setData(before);
        const std::string text = failureOf([&] { f.encode(datapoint, row.value); }, row.message);
        EXPECT_EQ(datapoint.getData(), before);

        ErrorCallbackRecorder recorder;
        Octets buffer(f.octets + GuardBytes, Guard);
        const auto capacity = static_cast<uint32_t>(buffer.size());
        uint32_t length = capacity;
        EXPECT_EQ(f.encodeC(buffer.data(), &length, row.value), row.code);
        EXPECT_EQ(length, capacity);
        EXPECT_EQ(buffer, Octets(buffer.size(), Guard));
        EXPECT_EQ(recorder.take(), std::vector<int32_t>{row.code});
        EXPECT_EQ(errorText(row.code), text);
    }
}

/// The octets fail to decode in both ways; the C decoder writes no result.
template <typename... V>
void expectDecodeFailures(const Family<V...>& f, const std::vector<DecodeFailure>& rows)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::PrintToString(row.octets));
        knx::Datapoint datapoint = knx::DatapointFactory::create(f.index);
        datapoint.setData(row.octets);
        const std::string text = failureOf([&] { f.decode(datapoint); }, row.message);

        ResultSlots slots;
        EXPECT_EQ(f.decodeC(row.octets.data(), static_cast<uint32_t>(row.octets.size()), &slots), row.code);
        EXPECT_TRUE(slots.untouched());
        EXPECT_EQ(errorText(row.code), text);
    }
}

} // namespace tarvo::test::dpt

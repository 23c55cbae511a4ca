// The datapoint-type functions of the C interface: descriptors, and the encoders and decoders
// of the main types 1 to 16 over the family codecs on plain octets.
#include "tarvo_dpt.h"

#include "VanticBoundary.h"
#include "VanticDpt.h"
#include "knx/DatapointOctetCodec.h"

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

namespace {

using Codec = tarvo::knx::DatapointOctetCodec;
template <std::size_t N>
using Octets = Codec::Octets<N>;

/// Encodes the values with the family's encoder and copies the octets out with the size in
/// bits of the main type; a failing encoder leaves buffer and length as they were.
template <int MainType, std::size_t N, typename... Params, typename... Values>
int32_t encodeAs(Octets<N> (*encode)(Params...), uint8_t* data, uint32_t* length, Values... values)
{
    // MainType is given by the caller while N is deduced from the encoder's return type, so this
    // ties the two together at compile time. Pairing encodeAs<9> with an encoder that returns a
    // different number of octets than the table holds for type 9 does not build.
    static_assert(VanticDpt::mainType(MainType).octets == N, "the codec writes the octets of its main type");
    return VanticBoundary::status([=] {
        // Both pointers are checked before the encoder runs, so when a pointer and a value are
        // both bad, the pointer is what gets reported, data ahead of length.
        VanticBoundary::checkPointer(data, "data");
        VanticBoundary::checkPointer(length, "length");
        // The encoder fills a local array, not the caller's buffer. If it throws, the copy below
        // is never reached. Values is deduced apart from Params, so each C argument converts here
        // to the type the encoder declares.
        const Octets<N> octets = encode(values...);
        // N counts octets and the last argument counts bits. They are not interchangeable: type 3
        // takes 4 bits but still one whole octet.
        VanticDpt::copyDatapointData(data, length, octets.data(), N, VanticDpt::bits(MainType));
    });
}

// Overload resolution prefers this more specialised form for a decoder that already returns a
// tuple. Without it, such a result would be wrapped again as a tuple holding one tuple, and the
// count check in decodeAs would fail for types with several results.
template <typename... T>
std::tuple<T...> asTuple(std::tuple<T...> results)
{
    return results;
}

// A decoder with a single plain result gets a tuple of one, so that putResults can use std::get
// for every decoder alike.
template <typename T>
std::tuple<T> asTuple(T result)
{
    return std::tuple<T>(result);
}

// The cast lets the C type differ from the codec's type. For a char pointer with a std::string
// result, the non-template overload below wins over this one.
template <typename T, typename Result>
void put(T* out, const Result& result)
{
    *out = static_cast<T>(result);
}

/// A decoded character string: at most its 14 characters and a zero byte behind them.
void put(char* text, const std::string& result)
{
    // std::string::copy returns how many characters it copied and adds no terminator. "KNX" gives
    // 3, so the zero goes to text[3] and the rest of the buffer keeps its old content. A full 14
    // characters put the zero at text[14], so the caller's buffer must hold 15.
    const std::size_t count = result.copy(text, Codec::MaxTextLength);
    text[count] = '\0';
}

// Checks the out-pointers from left to right before anything is decoded, so a null one cannot
// leave the results half written. A sole pointer is named "result"; otherwise the position counts
// from 1, so a null value in tarvo_dpt_decode_dpt2 is named "result 2".
template <typename... Out>
void checkResults(Out*... out)
{
    std::size_t position = 0;
    // Taking const void* lets one lambda serve out-pointers of different types.
    const auto check = [&position](const void* pointer) {
        ++position;
        // The name is built only for a null pointer, which spares the formatting on the normal
        // path. The temporary string lives until the end of the full expression, so its c_str()
        // stays valid throughout the call.
        if (pointer == nullptr)
            VanticBoundary::checkPointer(
                pointer, sizeof...(Out) == 1 ? std::string("result").c_str() : fmt::format("result {}", position).c_str());
    };
    (check(out), ...);
}

template <typename Results, std::size_t... I, typename... Out>
void putResults(const Results& results, std::index_sequence<I...>, Out*... out)
{
    (put(out, std::get<I>(results)), ...);
}

/// Decodes a copy of the caller's data with the family's decoder and writes the results, in
/// argument order, only when the whole decode has succeeded.
template <std::size_t N, typename Result, typename... Out>
int32_t decodeAs(Result (*decode)(const Octets<N>&), const uint8_t* data, uint32_t length, Out*... out)
{
    return VanticBoundary::status([=] {
        checkResults(out...);
        // N comes from the decoder's parameter type, so the decoder chosen also fixes how many
        // octets are taken from the data.
        const auto results = asTuple(decode(VanticDpt::takeOctets<N>(data, length)));
        // The indices below are made from Out, so a decoder with more results than pointers would
        // otherwise compile and silently drop the extra ones.
        static_assert(std::tuple_size_v<decltype(results)> == sizeof...(Out), "one out-pointer per result");
        putResults(results, std::index_sequence_for<Out...>{}, out...);
    });
}

// Gives encodeAs a plain function that takes the C string. The conversion thus runs inside the
// status call and after the pointer checks, like any other encoding step.
Octets<Codec::MaxTextLength> encodeText(const char* text)
{
    return Codec::encodeDpt16(VanticDpt::toString(text));
}

} // namespace

int32_t tarvo_dpt_get_dpt_descriptor(const char* id, dpt_descriptor_t* descriptor)
{
    return VanticBoundary::status([=] { VanticDpt::describe(id, descriptor); });
}

int32_t tarvo_dpt_encode_dpt1(uint8_t* data, uint32_t* length, bool value)
{
    return encodeAs<1>(Codec::encodeDpt1, data, length, value);
}

int32_t tarvo_dpt_decode_dpt1(const uint8_t* data, uint32_t length, bool* value)
{
    return decodeAs(Codec::decodeDpt1, data, length, value);
}

int32_t tarvo_dpt_encode_dpt2(uint8_t* data, uint32_t* length, bool control, bool value)
{
    return encodeAs<2>(Codec::encodeDpt2, data, length, control, value);
}

int32_t tarvo_dpt_decode_dpt2(const uint8_t* data, uint32_t length, bool* control, bool* value)
{
    return decodeAs(Codec::decodeDpt2, data, length, control, value);
}

int32_t tarvo_dpt_encode_dpt3(uint8_t* data, uint32_t* length, bool control, uint8_t step_code)
{
    return encodeAs<3>(Codec::encodeDpt3, data, length, control, step_code);
}

int32_t tarvo_dpt_decode_dpt3(const uint8_t* data, uint32_t length, bool* control, uint8_t* step_code)
{
    return decodeAs(Codec::decodeDpt3, data, length, control, step_code);
}

// Types 4 and 5 share the octet encoder; only the template argument tells them apart, and it
// selects the table entry used for the size.
int32_t tarvo_dpt_encode_dpt4(uint8_t* data, uint32_t* length, uint8_t character)
{
    return encodeAs<4>(Codec::encodeOctet, data, length, character);
}

int32_t tarvo_dpt_decode_dpt4(const uint8_t* data, uint32_t length, uint8_t* character)
{
    return decodeAs(Codec::decodeOctet, data, length, character);
}

int32_t tarvo_dpt_encode_dpt5(uint8_t* data, uint32_t* length, uint8_t value)
{
    return encodeAs<5>(Codec::encodeOctet, data, length, value);
}

int32_t tarvo_dpt_decode_dpt5(const uint8_t* data, uint32_t length, uint8_t* value)
{
    return decodeAs(Codec::decodeOctet, data, length, value);
}

int32_t tarvo_dpt_encode_dpt6(uint8_t* data, uint32_t* length, int8_t value)
{
    return encodeAs<6>(Codec::encodeDpt6, data, length, value);
}

int32_t tarvo_dpt_decode_dpt6(const uint8_t* data, uint32_t length, int8_t* value)
{
    return decodeAs(Codec::decodeDpt6, data, length, value);
}

int32_t tarvo_dpt_encode_dpt7(uint8_t* data, uint32_t* length, uint16_t value)
{
    return encodeAs<7>(Codec::encodeDpt7, data, length, value);
}

int32_t tarvo_dpt_decode_dpt7(const uint8_t* data, uint32_t length, uint16_t* value)
{
    return decodeAs(Codec::decodeDpt7, data, length, value);
}

int32_t tarvo_dpt_encode_dpt8(uint8_t* data, uint32_t* length, int16_t value)
{
    return encodeAs<8>(Codec::encodeDpt8, data, length, value);
}

int32_t tarvo_dpt_decode_dpt8(const uint8_t* data, uint32_t length, int16_t* value)
{
    return decodeAs(Codec::decodeDpt8, data, length, value);
}

int32_t tarvo_dpt_encode_dpt9(uint8_t* data, uint32_t* length, float value)
{
    return encodeAs<9>(Codec::encodeDpt9, data, length, value);
}

int32_t tarvo_dpt_decode_dpt9(const uint8_t* data, uint32_t length, float* value)
{
    return decodeAs(Codec::decodeDpt9, data, length, value);
}

// Values is empty here, so the encoder is called without arguments and the caller supplies no
// time.
int32_t tarvo_dpt_encode_dpt10_local(uint8_t* data, uint32_t* length)
{
    return encodeAs<10>(Codec::encodeDpt10Local, data, length);
}

int32_t tarvo_dpt_encode_dpt10_utc(uint8_t* data, uint32_t* length)
{
    return encodeAs<10>(Codec::encodeDpt10Utc, data, length);
}

// All four values are int, so the compiler cannot notice a swap; their order must match the
// encoder's parameters.
int32_t tarvo_dpt_encode_dpt10(uint8_t* data, uint32_t* length, int day, int hour, int minutes, int seconds)
{
    return encodeAs<10>(Codec::encodeDpt10, data, length, day, hour, minutes, seconds);
}

int32_t tarvo_dpt_decode_dpt10(const uint8_t* data, uint32_t length, int* day, int* hour, int* minutes, int* seconds)
{
    return decodeAs(Codec::decodeDpt10, data, length, day, hour, minutes, seconds);
}

int32_t tarvo_dpt_encode_dpt11_local(uint8_t* data, uint32_t* length)
{
    return encodeAs<11>(Codec::encodeDpt11Local, data, length);
}

int32_t tarvo_dpt_encode_dpt11_utc(uint8_t* data, uint32_t* length)
{
    return encodeAs<11>(Codec::encodeDpt11Utc, data, length);
}

int32_t tarvo_dpt_encode_dpt11_knx(uint8_t* data, uint32_t* length, int year, int month, int day)
{
    return encodeAs<11>(Codec::encodeDpt11, data, length, year, month, day);
}

int32_t tarvo_dpt_encode_dpt11(uint8_t* data, uint32_t* length, int year, int month, int day)
{
    return tarvo_dpt_encode_dpt11_knx(data, length, year, month, day);
}

int32_t tarvo_dpt_encode_dpt11_yyyy(uint8_t* data, uint32_t* length, int year, int month, int day)
{
    return encodeAs<11>(Codec::encodeDpt11Yyyy, data, length, year, month, day);
}

int32_t tarvo_dpt_decode_dpt11_knx(const uint8_t* data, uint32_t length, int* year, int* month, int* day)
{
    return decodeAs(Codec::decodeDpt11, data, length, year, month, day);
}

int32_t tarvo_dpt_decode_dpt11(const uint8_t* data, uint32_t length, int* year, int* month, int* day)
{
    return tarvo_dpt_decode_dpt11_knx(data, length, year, month, day);
}

// Has the same signature as the knx form but uses another decoder, so exchanging the two compiles
// without complaint.
int32_t tarvo_dpt_decode_dpt11_yyyy(const uint8_t* data, uint32_t length, int* year, int* month, int* day)
{
    return decodeAs(Codec::decodeDpt11Yyyy, data, length, year, month, day);
}

int32_t tarvo_dpt_encode_dpt12(uint8_t* data, uint32_t* length, uint32_t value)
{
    return encodeAs<12>(Codec::encodeDpt12, data, length, value);
}

int32_t tarvo_dpt_decode_dpt12(const uint8_t* data, uint32_t length, uint32_t* value)
{
    return decodeAs(Codec::decodeDpt12, data, length, value);
}

int32_t tarvo_dpt_encode_dpt13(uint8_t* data, uint32_t* length, int32_t value)
{
    return encodeAs<13>(Codec::encodeDpt13, data, length, value);
}

int32_t tarvo_dpt_decode_dpt13(const uint8_t* data, uint32_t length, int32_t* value)
{
    return decodeAs(Codec::decodeDpt13, data, length, value);
}

int32_t tarvo_dpt_encode_dpt14(uint8_t* data, uint32_t* length, float value)
{
    return encodeAs<14>(Codec::encodeDpt14, data, length, value);
}

int32_t tarvo_dpt_decode_dpt14(const uint8_t* data, uint32_t length, float* value)
{
    return decodeAs(Codec::decodeDpt14, data, length, value);
}

int32_t tarvo_dpt_encode_dpt15(uint8_t* data, uint32_t* length, uint32_t access_code, bool error, bool permission,
                               bool read_direction, bool encryption, uint8_t index)
{
    return encodeAs<15>(Codec::encodeDpt15, data, length, access_code, error, permission, read_direction, encryption,
                        index);
}

// The index is written through a uint32_t pointer although the encoder takes a uint8_t, so the
// caller must provide a full 32-bit variable.
int32_t tarvo_dpt_decode_dpt15(const uint8_t* data, uint32_t length, uint32_t* access_code, bool* error,
                               bool* permission, bool* read_direction, bool* encryption, uint32_t* index)
{
    return decodeAs(Codec::decodeDpt15, data, length, access_code, error, permission, read_direction, encryption, index);
}

int32_t tarvo_dpt_encode_dpt16(uint8_t* data, uint32_t* length, const char* text)
{
    return encodeAs<16>(encodeText, data, length, text);
}

// The length describes the input data only. The size of text cannot be checked here, so the caller
// must provide room for the terminator too.
int32_t tarvo_dpt_decode_dpt16(const uint8_t* data, uint32_t length, char* text)
{
    return decodeAs(Codec::decodeDpt16, data, length, text);
}

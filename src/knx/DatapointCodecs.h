#pragma once

#include "knx/Datapoint.h"

#include <string>

namespace tarvo {
namespace knx {

// The encoders and decoders of the datapoint families, on the octets under "Dpt.Data".
//
// An encoder stores its family's octets (DatapointOctetCodec describes every layout) and
// replaces what "Dpt.Data" held; it writes nothing else and does not look at the datapoint's
// type, so a family-7 value encoded into a "DPT-1" datapoint stores two octets and leaves
// "Dpt.SizeInBit" at 1. An encoder that fails leaves "Dpt.Data" as it was.
//
// A decoder requires exactly its family's octet count ("Invalid data length",
// Poco::DataFormatException, otherwise) and never changes the datapoint; a decoder with
// several results writes them only when the whole decode has succeeded.
//
// They belong to the library and are not exported.

void encode_DPT1(Datapoint& datapoint, bool value);
bool decode_DPT1(const Datapoint& datapoint);

void encode_DPT2(Datapoint& datapoint, bool control, bool value);
void decode_DPT2(const Datapoint& datapoint, bool& control, bool& value);

void encode_DPT3(Datapoint& datapoint, bool control, unsigned char stepCode);
void decode_DPT3(const Datapoint& datapoint, bool& control, unsigned char& stepCode);

void encode_DPT4(Datapoint& datapoint, unsigned char character);
unsigned char decode_DPT4(const Datapoint& datapoint);

void encode_DPT5(Datapoint& datapoint, unsigned char value);
unsigned char decode_DPT5(const Datapoint& datapoint);

void encode_DPT6(Datapoint& datapoint, signed char value);
signed char decode_DPT6(const Datapoint& datapoint);

void encode_DPT7(Datapoint& datapoint, unsigned short value);
unsigned short decode_DPT7(const Datapoint& datapoint);

void encode_DPT8(Datapoint& datapoint, short value);
short decode_DPT8(const Datapoint& datapoint);

/// Poco::Exception "Value out of KNX float16 range" for a value the 2-octet float cannot
/// hold; decode_DPT9 throws Poco::Exception "Invalid KNX float value" for 0x7F 0xFF. The raw
/// forms store and return the octets as they are.
void encode_DPT9(Datapoint& datapoint, float value);
float decode_DPT9(const Datapoint& datapoint);
void encode_DPT9_Raw(Datapoint& datapoint, unsigned char high, unsigned char low);
unsigned short decode_DPT9_Raw(const Datapoint& datapoint);

/// The _Local and _UTC forms encode the current local or UTC time of day.
void encode_DPT10(Datapoint& datapoint, int day, int hour, int minutes, int seconds);
void encode_DPT10_Local(Datapoint& datapoint);
void encode_DPT10_UTC(Datapoint& datapoint);
void decode_DPT10(const Datapoint& datapoint, int& day, int& hour, int& minutes, int& seconds);

/// The _knx forms and their twins take the year as carried (0 to 99), the _yyyy forms the
/// year with its century (1990 to 2089); another year throws Poco::RangeException. The
/// _Local and _UTC forms encode today's local or UTC date.
void encode_DPT11_knx(Datapoint& datapoint, int year, int month, int day);
void encode_DPT11(Datapoint& datapoint, int year, int month, int day);
void encode_DPT11_yyyy(Datapoint& datapoint, int year, int month, int day);
void encode_DPT11_Local(Datapoint& datapoint);
void encode_DPT11_UTC(Datapoint& datapoint);
void decode_DPT11_knx(const Datapoint& datapoint, int& year, int& month, int& day);
void decode_DPT11(const Datapoint& datapoint, int& year, int& month, int& day);
void decode_DPT11_yyyy(const Datapoint& datapoint, int& year, int& month, int& day);

void encode_DPT12(Datapoint& datapoint, unsigned int value);
unsigned int decode_DPT12(const Datapoint& datapoint);

void encode_DPT13(Datapoint& datapoint, int value);
int decode_DPT13(const Datapoint& datapoint);

void encode_DPT14(Datapoint& datapoint, float value);
float decode_DPT14(const Datapoint& datapoint);

void encode_DPT15(Datapoint& datapoint, unsigned int accessCode, bool first, bool second, bool third, bool fourth,
                  unsigned char index);
void decode_DPT15(const Datapoint& datapoint, unsigned int& accessCode, bool& first, bool& second, bool& third,
                  bool& fourth, unsigned char& index);

/// Poco::DataFormatException "Invalid string length (max length is 14)" for a longer text.
void encode_DPT16(Datapoint& datapoint, const std::string& text);
std::string decode_DPT16(const Datapoint& datapoint);

void encode_DPT17(Datapoint& datapoint, unsigned char scene);
unsigned char decode_DPT17(const Datapoint& datapoint);

void encode_DPT18(Datapoint& datapoint, bool control, unsigned char scene);
void decode_DPT18(const Datapoint& datapoint, bool& control, unsigned char& scene);

void encode_DPT232(Datapoint& datapoint, unsigned char red, unsigned char green, unsigned char blue);
void decode_DPT232(const Datapoint& datapoint, unsigned char& red, unsigned char& green, unsigned char& blue);

} // namespace knx
} // namespace tarvo

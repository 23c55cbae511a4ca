/*
 * Checks the conversion between a serial number with its FDSK and a QR text of 36 Base32
 * characters, and the grouped human form of 41 characters. The 36 characters carry 180 bits:
 * serial number and FDSK first, then a four-bit checksum. Grouping and ungrouping work on the text
 * alone, while fromQRString and fromQRHumanString also decode and verify it. Refusals run through
 * one table, in which an Entry picks the function to call and a Refusal holds the expected
 * exception.
 */
#include "knxqr/KnxQRString.h"

#include "KnxQRTestSupport.h"
#include "algorithm/AlgorithmException.h"
#include "knxqr/KnxQrException.h"
#include "support/ExceptionRows.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <typeindex>
#include <typeinfo>

using namespace tarvo::knxqr;
using namespace tarvo::knxqr::test;

namespace {

// The position of a character is its value: A is 0, Z is 25, 2 is 26 and 7 is 31. The order must
// stay, since the tests compute characters and values from it.
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

/// The text with the character at index replaced.
std::string with(std::string text, std::size_t index, char c)
{
    // The text was passed by value, so the shared known strings stay as they are. The index has to
    // lie inside the text.
    text[index] = c;
    return text;
}

/// The 5-bit value of a Base32 character.
unsigned int valueOf(char c)
{
    // Expects a character of the alphabet. For another one, find gives npos and the result has no
    // meaning.
    return static_cast<unsigned int>(std::string(Alphabet).find(c));
}

} // namespace

TEST(KnxQRStringTest, KnownVector)
{
    // Both directions are tested against the same fixed strings, so an error made alike in
    // encoding and decoding still shows.
    EXPECT_EQ(KnxQRString::fromSerialFDSKtoQRString(KnownSerialNumber, KnownFdsk), KnownQRString);
    EXPECT_EQ(KnxQRString::fromSerialFDSKtoHumanQRString(KnownSerialNumber, KnownFdsk, KnxQRString::Separator),
              KnownHumanString);
    // Checksum 0xE: the four low bits of the last character.
    EXPECT_EQ(valueOf(KnownQRString.back()) & 0xF, 0xEu);

    const KnxQRString::Contents fromHuman = KnxQRString::fromQRHumanString(KnownHumanString, '-');
    EXPECT_EQ(fromHuman.serialNumber, KnownSerialNumber);
    EXPECT_EQ(fromHuman.fdsk, KnownFdsk);
    const KnxQRString::Contents fromQr = KnxQRString::fromQRString(KnownQRString);
    EXPECT_EQ(fromQr.serialNumber, KnownSerialNumber);
    EXPECT_EQ(fromQr.fdsk, KnownFdsk);
}

TEST(KnxQRStringTest, RandomSerialNumbersAndFdsksRoundTrip)
{
    // The fixed seed starts the generator the same way on each run, so a failing round can be
    // repeated.
    std::mt19937 random(52);
    for (int round = 0; round < 200; ++round)
    {
        const KnxQRString::Contents in = randomContents(random);
        const std::string qr = KnxQRString::fromSerialFDSKtoQRString(in.serialNumber, in.fdsk);
        ASSERT_EQ(qr.size(), KnxQRString::QRStringLength);
        // This also rules out the '=' of Base32 padding.
        EXPECT_EQ(qr.find_first_not_of(Alphabet), std::string::npos) << qr;

        const std::string human = KnxQRString::fromSerialFDSKtoHumanQRString(in.serialNumber, in.fdsk, '-');
        ASSERT_EQ(human.size(), KnxQRString::HumanStringLength);
        // Positions count from 1: separators stand at 7, 14, 21, 28 and 35 and nowhere else, and
        // 36 + 5 gives the length of 41.
        for (std::size_t position = 1; position <= human.size(); ++position)
            EXPECT_EQ(human[position - 1] == '-', position % 7 == 0) << human << " at " << position;
        EXPECT_EQ(KnxQRString::QRHumanStringtoQRString(human, '-'), qr);

        const KnxQRString::Contents out = KnxQRString::fromQRHumanString(human, '-');
        EXPECT_EQ(out.serialNumber, in.serialNumber);
        EXPECT_EQ(out.fdsk, in.fdsk);
    }
}

TEST(KnxQRStringTest, GroupingWithAnySeparator)
{
    EXPECT_EQ(KnxQRString::QRStringtoQRHumanString(KnownQRString, ' '), "AD5BEN CWPAAA CAQDAQ CQMBYI BEFAWD ANBYH6");
    const KnxQRString::Contents contents =
        KnxQRString::fromQRHumanString("AD5BEN CWPAAA CAQDAQ CQMBYI BEFAWD ANBYH6", ' ');
    EXPECT_EQ(contents.fdsk, KnownFdsk);
    // Five separators elsewhere leave the same 36 characters.
    const KnxQRString::Contents regrouped =
        KnxQRString::fromQRHumanString("-AD5BENCWPAA--ACAQDAQCQMBYIBEFAWDANB-YH6-", '-');
    EXPECT_EQ(regrouped.serialNumber, KnownSerialNumber);
    EXPECT_EQ(regrouped.fdsk, KnownFdsk);
    // Ungrouping removes every separator and tests nothing else.
    EXPECT_EQ(KnxQRString::QRHumanStringtoQRString("AD5BEN-CWPAAA-CAQDAQ-CQMBYI-BEFAWDAANBYH6", '-'),
              "AD5BENCWPAAACAQDAQCQMBYIBEFAWDAANBYH6");
    // The input has to be 41 characters long, but the result may have any length, here none. That
    // 36 characters remain is required by fromQRHumanString.
    EXPECT_EQ(KnxQRString::QRHumanStringtoQRString(std::string(41, '-'), '-'), "");
}

namespace {

enum class Entry
{
    Human,  // fromQRHumanString with "-"
    QR,     // fromQRString
    Group,  // QRStringtoQRHumanString with "-"
    Ungroup // QRHumanStringtoQRString with "-"
};

void enter(Entry entry, const std::string& text)
{
    // Results are dropped, because the caller waits for an exception.
    switch (entry)
    {
    case Entry::Human:
        KnxQRString::fromQRHumanString(text, '-');
        break;
    case Entry::QR:
        KnxQRString::fromQRString(text);
        break;
    case Entry::Group:
        KnxQRString::QRStringtoQRHumanString(text, '-');
        break;
    case Entry::Ungroup:
        KnxQRString::QRHumanStringtoQRString(text, '-');
        break;
    }
}

/// The class, code and display text of a refusal.
struct Refusal
{
    // std::type_index wraps the type so that it can be stored in the constants below and compared
    // with ==.
    std::type_index type;
    int code;
    const char* text;
};

// The Base32 and checksum refusals share code 0x100001, so the code alone does not tell them
// apart; type and text do.
const Refusal Base32Refused{typeid(tarvo::algorithm::InvalidBase32CharacterException), 0x100001, "Base32 exception"};
const Refusal ChecksumRefused{typeid(ChecksumException), 0x100001, "KnxQr checksum exception"};
const Refusal QRRefused{typeid(InvalidQRException), 0x100104, "KnxQr invalid QR exception"};
const Refusal HumanRefused{typeid(InvalidQRHumanException), 0x100103, "KnxQr invalid human readable QR exception"};

void expectRefusal(const char* why, Entry entry, const std::string& text, const Refusal& refusal)
{
    try
    {
        enter(entry, text);
        // Reached when nothing was thrown; without it an accepted text would pass unnoticed.
        ADD_FAILURE() << why << ": accepted";
    }
    catch (const Poco::Exception& e)
    {
        // typeid on the reference gives the class that was thrown, not Poco::Exception, so a base
        // or sibling of the expected class does not match.
        EXPECT_EQ(std::type_index(typeid(e)), refusal.type) << why << ": " << e.displayText();
        EXPECT_EQ(e.code(), refusal.code) << why;
        EXPECT_EQ(e.displayText(), refusal.text) << why;
    }
}

std::string lowerCase(std::string text)
{
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

TEST(KnxQRStringTest, Refusals)
{
    const std::string& human = KnownHumanString;
    const std::string& qr = KnownQRString;
    // "A" to "B" flips one bit of the serial number.
    const char flippedBit = Alphabet[valueOf(qr.front()) ^ 0x1];
    // The expected classes show the order of the checks. The human form must first have 41
    // characters (HumanRefused); then 36 must remain without separators, with no '=' among them
    // (QRRefused). The alphabet comes next and the checksum last.
    const struct
    {
        const char* why;
        Entry entry;
        // Index 6 of the human form is its first separator: replacing it leaves 37 characters,
        // while a '-' at index 2 leaves 35. Both texts still have 41, so they pass the first
        // length check.
        std::string text;
        // A reference is enough, as the Refusal constants live as long as the program.
        const Refusal& refusal;
    } cases[] = {
        {"lower case", Entry::Human, lowerCase(human), Base32Refused},
        {"lower case", Entry::QR, lowerCase(qr), Base32Refused},
        {"digit 0", Entry::Human, with(human, 3, '0'), Base32Refused},
        {"digit 1", Entry::Human, with(human, 3, '1'), Base32Refused},
        {"digit 8", Entry::QR, with(qr, 20, '8'), Base32Refused},
        {"digit 9", Entry::QR, with(qr, 35, '9'), Base32Refused},
        {"one payload bit changed", Entry::QR, with(qr, 0, flippedBit), ChecksumRefused},
        {"40 characters", Entry::Human, human.substr(0, 40), HumanRefused},
        {"42 characters", Entry::Human, human + "A", HumanRefused},
        {"no characters", Entry::Human, "", HumanRefused},
        {"the QR text as human form", Entry::Human, qr, HumanRefused},
        {"four separators", Entry::Human, with(human, 6, 'A'), QRRefused},
        {"six separators", Entry::Human, with(human, 2, '-'), QRRefused},
        {"'=' in the human form", Entry::Human, with(human, 40, '='), QRRefused},
        {"'=' inside", Entry::QR, with(qr, 10, '='), QRRefused},
        {"'=' at the end", Entry::QR, with(qr, 35, '='), QRRefused},
        {"35 characters", Entry::QR, qr.substr(0, 35), QRRefused},
        {"37 characters", Entry::QR, qr + "A", QRRefused},
        {"the human form as QR text", Entry::QR, human, QRRefused},
        {"no characters", Entry::QR, "", QRRefused},
        {"grouping 35 characters", Entry::Group, qr.substr(0, 35), QRRefused},
        {"grouping 37 characters", Entry::Group, qr + "A", QRRefused},
        {"ungrouping 36 characters", Entry::Ungroup, qr, HumanRefused},
        {"ungrouping 42 characters", Entry::Ungroup, human + "-", HumanRefused},
    };
    for (const auto& c : cases)
        expectRefusal(c.why, c.entry, c.text, c.refusal);
}

TEST(KnxQRStringTest, EveryOtherChecksumIsRefused)
{
    // The top bit of the last character is the FDSK's lowest bit; the four low bits are the checksum.
    const unsigned int last = valueOf(KnownQRString.back());
    // Runs through all 16 values of the four bits. The last character is '6', value 30, so 30 &
    // 0x10 keeps 16 and the candidates have the values 16 to 31. Of these, 16 | 14 = 30 is the one
    // accepted.
    for (unsigned int checksum = 0; checksum < 16; ++checksum)
    {
        // Keeping the top bit leaves the FDSK unchanged, so the checksum is the one thing that
        // differs.
        const std::string text = with(KnownQRString, 35, Alphabet[(last & 0x10) | checksum]);
        if (checksum == (last & 0xF))
            EXPECT_EQ(KnxQRString::fromQRString(text).fdsk, KnownFdsk);
        else
            expectRefusal("other checksum", Entry::QR, text, ChecksumRefused);
    }
}

TEST(KnxQrExceptionTest, NamesCodesAndBases)
{
    using tarvo::test::exceptionRow;
    // Each row pairs a class with its base, text and code. InvalidParamException is the base of
    // the FDSK, serial number and two QR classes, while ChecksumException stands beside it, so a
    // handler for both has to catch KnxQrException.
    const tarvo::test::ExceptionRow rows[] = {
        exceptionRow<KnxQrException, Poco::Exception>("tarvoKnxQr exception", 0),
        exceptionRow<ChecksumException, KnxQrException>("KnxQr checksum exception", 0x100001),
        exceptionRow<InvalidParamException, KnxQrException>("KnxQr invalid parameter exception", 0),
        exceptionRow<InvalidFDSKException, InvalidParamException>("KnxQr invalid FDSK excpetion", 0),
        exceptionRow<InvalidSerialException, InvalidParamException>("KnxQr invalid serial number exception", 0),
        exceptionRow<InvalidQRHumanException, InvalidParamException>("KnxQr invalid human readable QR exception",
                                                                     0x100103),
        exceptionRow<InvalidQRException, InvalidParamException>("KnxQr invalid QR exception", 0x100104),
    };
    for (const auto& row : rows)
        tarvo::test::expectExceptionRow(row);
}

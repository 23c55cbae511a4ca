/*
 * Drives the telegram inspection and conversion calls with fixed octet strings, through both the C
 * functions and the static VanticAccess methods. The overflow test offers each call a buffer one
 * octet too small and checks the error code, the callback, the log line and the untouched buffer.
 * The threading test repeats the read-only queries from several threads over shared constant
 * octets, while each round keeps its out values on its own stack.
 */
#include "VanticAccess.h"

#include "support/ErrorCallbackRecorder.h"
#include "support/LogCapture.h"
#include "support/TelegramBytes.h"
#include "tarvo_ap.h"
#include "tarvo_error.h"

#include <Poco/Message.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace tarvo::test;

namespace {

// A cEMI group write to 0x0A03. Its value stands in two octets of its own, 0C 1A, after the APCI,
// so it is not in the compressed form and needs a buffer of two.
const Bytes TwoOctetWrite = hex("29 00 BC E0 11 05 0A 03 03 00 80 0C 1A");

} // namespace

TEST(TelegramQueries, AnOverflowLogsBothLengthsAndLeavesTheBufferAlone)
{
    const Bytes emi1 = hex("11 BC 00 00 0A 03 E3 00 80 0C 1A"); // 13 octets in cEMI form
    const struct
    {
        const char* logger;
        uint32_t capacity;
        std::function<int32_t(uint8_t* buffer, uint32_t* length)> call;
        const char* text;
    } rows[]{
        {"tarvo.vantic.access", 1,
         [](uint8_t* buffer, uint32_t* length) {
             return tarvo_ap_get_group_data(TwoOctetWrite.data(), static_cast<uint32_t>(TwoOctetWrite.size()),
                                            buffer, length);
         },
         "GetGroupData Buffer Overflow :: Data Length: 2 Buffer Length: 1"},
        {"tarvo.vantic.utils", 12,
         [&](uint8_t* buffer, uint32_t* length) {
             return tarvo_utils_emi1_to_cemi(emi1.data(), static_cast<uint32_t>(emi1.size()), buffer, length);
         },
         "Convert Telegram Buffer Overflow :: Data Length: 13 Buffer Length: 12"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.logger);
        LogCapture log({row.logger});
        ErrorCallbackRecorder errors;
        // The fill pattern makes a partial copy visible: an overflow must write nothing, not even
        // the octets that would fit. The length goes in as the capacity and must come back
        // unchanged, not as the length needed.
        std::vector<uint8_t> buffer(row.capacity, 0xA5);
        uint32_t length = row.capacity;

        EXPECT_EQ(row.call(buffer.data(), &length), TARVO_ERROR_NULL_POINTER);
        EXPECT_EQ(errors.take(), std::vector<int32_t>{TARVO_ERROR_NULL_POINTER});
        const auto messages = log.channel().messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].getText(), row.text);
        EXPECT_EQ(messages[0].getPriority(), Poco::Message::PRIO_ERROR);
        EXPECT_EQ(buffer, std::vector<uint8_t>(row.capacity, 0xA5));
        EXPECT_EQ(length, row.capacity);
    }
}

TEST(TelegramQueries, InspectorsRunOnManyThreadsAtOnceOverTheSameOctets)
{
    constexpr int Threads = 8;
    constexpr int Rounds = 200;
    // A group read carries no value and has APCI 0, against 0x080 for the write, so each predicate
    // meets a telegram it must accept.
    const Bytes read = hex("11 00 BC E0 00 00 0A 03 01 00 00");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
    {
        threads.emplace_back([&] {
            for (int round = 0; round < Rounds; ++round)
            {
                unsigned short destination = 0;
                // Starts at a value the query cannot give here, so a call that returns TARVO_OK
                // without writing the APCI is noticed.
                unsigned short apci = 0xFFFF;
                unsigned char data[2] = {};
                unsigned int length = sizeof data;
                bool compressed = false;
                const unsigned int size = static_cast<unsigned int>(TwoOctetWrite.size());
                const bool right =
                    VanticAccess::getDestAddress(TwoOctetWrite.data(), size, &destination) == TARVO_OK &&
                    destination == 0x0A03 && VanticAccess::getAPCI(TwoOctetWrite.data(), size, &apci) == TARVO_OK &&
                    apci == 0x080 && VanticAccess::isGroupWrite(TwoOctetWrite.data(), size) &&
                    !VanticAccess::isGroupRead(TwoOctetWrite.data(), size) &&
                    VanticAccess::isGroupRead(read.data(), static_cast<unsigned int>(read.size())) &&
                    VanticAccess::getGroupData(TwoOctetWrite.data(), size, data, &length) == TARVO_OK && length == 2 &&
                    data[0] == 0x0C && data[1] == 0x1A &&
                    VanticAccess::isCompressedGroupData(TwoOctetWrite.data(), size, &compressed) == TARVO_OK &&
                    !compressed;
                // The chain stops at the first wrong answer, so a round adds at most one. With 8
                // threads of 200 rounds the count covers 1600 rounds and is read after the joins.
                if (!right)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

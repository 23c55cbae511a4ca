/*
 * Checks the layer that turns C++ exceptions into the codes, failure values and error texts a C
 * host sees. A table of exceptions is thrown through a failing mock port and through
 * VanticBoundary directly, and each failure must reach the error callback with its code and leave
 * its text. Further tests cover the paths without a failure, the silent form, null pointers and
 * unknown handles. The recorder is emptied by each take, so every check sees the codes since the
 * last one.
 */
#include "FailingMockPort.h"
#include "VanticAccess.h"
#include "VanticAccessHolder.h"
#include "VanticBoundary.h"

#include "access/core/AccessPortException.h"
#include "frame/FrameException.h"
#include "kernel/core/KernelException.h"
#include "services/ServicesException.h"
#include "support/ErrorCallbackRecorder.h"
#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_sp.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

using tarvo::test::ErrorCallbackRecorder;
using tarvo::test::errorText;

namespace {

/// One class of failures: how to raise one, and the code and text the host gets for it.
struct TranslationRow
{
    const char* what;
    std::function<void()> raise;
    int32_t code;
    std::string text;
};

// Built once and shared by the tests that walk it. Several rows fix which rule wins: the response
// time-out also belongs to the services family and keeps that family's 8196 instead of the general
// time-out code 3, and an access exception whose own code is 0 becomes 2, since 0 means success.
const std::vector<TranslationRow>& translationRows()
{
    static const std::vector<TranslationRow> rows{
        {"access family, an own code whose message says what failed",
         [] { throw tarvo::access::AccessPortException("Unknown access-port handle 9", 7); }, 7,
         "Unknown access-port handle 9"},
        {"access family, derived class", [] { throw tarvo::access::PortOpenException("not yet"); }, 0x1002,
         "The port is not open: not yet"},
        {"services family, own code", [] { throw tarvo::services::NegativeResponseException("refused"); }, 8206,
         "Negative Response: refused"},
        {"services time-out, before the time-out class", [] { throw tarvo::services::ResponseTimeoutException(); },
         8196, "No response from device"},
        {"network error", [] { throw Poco::Net::ConnectionRefusedException("10.0.0.1"); }, 4,
         "Connection refused: 10.0.0.1"},
        {"range error", [] { throw Poco::RangeException("index 9"); }, 14, "Out of range: index 9"},
        {"data format error", [] { throw Poco::DataFormatException("0x1G"); }, 15, "Bad data format: 0x1G"},
        {"time-out", [] { throw Poco::TimeoutException(); }, 3, "Timeout"},
        {"kernel family", [] { throw tarvo::kernel::DisconnectedException(); }, 2, "Connection Disconnected"},
        {"frame family", [] { throw tarvo::frame::OutOfBoundsException("offset 12"); }, 2,
         "Index is out of bounds: offset 12"},
        {"other library exception", [] { throw Poco::NotImplementedException("soon"); }, 2,
         "Not implemented: soon"},
        {"standard-library exception", [] { throw std::bad_alloc(); }, 1, std::bad_alloc().what()},
        {"anything else", [] { throw 42; }, 1, "Unknown Exception"},
        // A family's own code of 0 would read as success.
        {"access family with code 0", [] { throw tarvo::access::AccessPortException("zero", 0); }, 2,
         "tarvoAccess exception: zero"},
    };
    return rows;
}

// The recorder is declared before the handle, so it is already listening when the access port is
// created.
class VanticBoundaryTest : public testing::Test
{
protected:
    void TearDown() override { VanticAccessHolder::instance().release(ap); }

    ErrorCallbackRecorder errors;
    const int32_t ap = tarvo_ap_create();
};

} // namespace

TEST_F(VanticBoundaryTest, EveryClassOfFailureGivesItsCodeAndTextOnce)
{
    for (const auto& row : translationRows())
    {
        SCOPED_TRACE(row.what);
        const auto facade = VanticAccessHolder::lookup(ap);

        // Status: the open that fails returns the code, once recorded.
        EXPECT_EQ(facade->openMock(std::make_shared<FailingMockPort>(row.raise)), row.code);
        EXPECT_EQ(errors.take(), std::vector<int32_t>{row.code});
        EXPECT_EQ(errorText(row.code), row.text);

        // Value: the failure value, with the same record, once also through the C function.
        ASSERT_EQ(facade->openMock(std::make_shared<FailingMockPort>(FailingMockPort::Failure(), row.raise)), 0);
        errors.take();
        EXPECT_FALSE(facade->isOpen());
        EXPECT_EQ(tarvo_ap_is_open(ap), 0);
        // Two records, one from the facade's own isOpen and one from the C function. The C
        // function passes through the boundary but must not record the same failure a second time.
        EXPECT_EQ(errors.take(), (std::vector<int32_t>{row.code, row.code}));
        EXPECT_EQ(errorText(row.code), row.text);
        // The exception leaves the body before its return, so the caller gets the failure value -1
        // and not 5.
        EXPECT_EQ(VanticBoundary::value(-1, [&] { row.raise(); return 5; }), -1);
        EXPECT_EQ(errors.take(), std::vector<int32_t>{row.code});
    }
}

TEST_F(VanticBoundaryTest, AStatusTheBodyReturnsPassesUnchangedAndUnrecorded)
{
    // A code the body returns is an answer and not a failure: even a nonzero one reaches the
    // caller without a callback. A body that returns nothing counts as TARVO_OK.
    EXPECT_EQ(VanticBoundary::status([] { return 0x1234; }), 0x1234);
    EXPECT_EQ(VanticBoundary::status([] {}), TARVO_OK);
    EXPECT_EQ(VanticBoundary::value(-1, [] { return 5; }), 5);
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(VanticBoundaryTest, SilentDropsEveryFailureWithoutARecord)
{
    // This includes the row that throws a plain int, so silent has to stop more than exceptions
    // derived from a standard class.
    for (const auto& row : translationRows())
        VanticBoundary::silent(row.raise);
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(VanticBoundaryTest, ANullPointerNamesItsParameter)
{
    int target = 0;
    EXPECT_EQ(VanticBoundary::status([&] { VanticBoundary::checkPointer(&target, "key"); }), TARVO_OK);
    EXPECT_TRUE(errors.take().empty());

    EXPECT_EQ(VanticBoundary::status([] { VanticBoundary::checkPointer(nullptr, "key"); }), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(TARVO_ERROR_NULL_POINTER, 0x1000);
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: key");
    EXPECT_EQ(VanticBoundary::value(7, [] { VanticBoundary::checkPointer(nullptr, "records"); return 3; }), 7);
    // The text kept for a code is that of its latest failure: "records" has replaced "key".
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: records");
    EXPECT_EQ(errors.take(), (std::vector<int32_t>{TARVO_ERROR_NULL_POINTER, TARVO_ERROR_NULL_POINTER}));
}

TEST_F(VanticBoundaryTest, AnUnknownHandleIsNamedByTheTextOfItsCode)
{
    const int32_t released = tarvo_ap_create();
    ASSERT_EQ(tarvo_ap_release(released), 1);
    // Starts as true so that a function clearing its out value before it looks up the handle would
    // be caught at the end.
    bool open = true;
    const struct
    {
        const char* what;
        std::function<int32_t(int32_t)> call;
        int32_t result;
        /// The error callback's codes, all of one code.
        std::vector<int32_t> codes;
        std::string named;
    } rows[] = {
        {"an access-port function", [](int32_t h) { return tarvo_ap_close(h); }, TARVO_ERROR_UNKNOWN_ACCESS_PORT,
         {TARVO_ERROR_UNKNOWN_ACCESS_PORT}, "Unknown access-port handle "},
        {"an access-port function with a value", [&](int32_t h) { return tarvo_ap_is_open(h); }, 0,
         {TARVO_ERROR_UNKNOWN_ACCESS_PORT}, "Unknown access-port handle "},
        {"a service port on an unknown access port", [](int32_t h) { return tarvo_sp_create(h); }, -1,
         {TARVO_ERROR_UNKNOWN_ACCESS_PORT, TARVO_ERROR_UNKNOWN_ACCESS_PORT}, "Unknown access-port handle "},
        {"a service-port function", [](int32_t h) { return tarvo_sp_set_co(h, true); },
         TARVO_ERROR_UNKNOWN_SERVICE_PORT, {TARVO_ERROR_UNKNOWN_SERVICE_PORT}, "Unknown service-port handle "},
        {"a service-port function with an out value",
         [&](int32_t h) { return tarvo_sp_are_ext_memory_services_used(h, &open); }, TARVO_ERROR_UNKNOWN_SERVICE_PORT,
         {TARVO_ERROR_UNKNOWN_SERVICE_PORT}, "Unknown service-port handle "},
    };
    // One handle that was valid and two that should never have been. Together with the five rows
    // this makes 15 calls.
    for (const int32_t handle : {released, -1, 0x7FFFFFF0})
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE(std::string(row.what) + " on " + std::to_string(handle));
            EXPECT_EQ(row.call(handle), row.result);
            const auto codes = errors.take();
            EXPECT_EQ(codes, row.codes);
            // Stops the test here if nothing was recorded, because front() on an empty vector is
            // undefined.
            ASSERT_FALSE(codes.empty());
            // For handle -1 the first row expects "Unknown access-port handle -1". A failed
            // tarvo_sp_create records its code twice, yet the text names the access port and not a
            // service port.
            EXPECT_EQ(errorText(codes.front()), row.named + std::to_string(handle));
        }
    }
    EXPECT_TRUE(open) << "untouched";
}

/*
 * Checks what the device services have in common, separately from any one exchange on the bus:
 * their labels, default properties, typed input and output views, construction from another
 * service, count limits and mismatch texts. A service keeps its values in string-keyed Poco Vars,
 * and the views read and write those same entries, so the tests go in through one side and look
 * from the other. Most of the checks need no device; the construction test runs one read against
 * the simulated device of a DeviceBench to show that the inherited port and inputs really are
 * used.
 */
#include "services/device/DeviceServiceBench.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/ServicesException.h"
#include "services/device/AuthorizeRequest.h"
#include "services/device/DeviceDescriptorType2Read.h"
#include "services/device/ExtendedFunctionPropertyCommand.h"
#include "services/device/ExtendedFunctionPropertyStateRead.h"
#include "services/device/ExtendedPropertyDescriptionRead.h"
#include "services/device/ExtendedPropertyValueRead.h"
#include "services/device/ExtendedPropertyValueWrite.h"
#include "services/device/FunctionPropertyCommand.h"
#include "services/device/FunctionPropertyStateRead.h"
#include "services/device/ExtendedMemoryRead.h"
#include "services/device/ExtendedMemoryWrite.h"
#include "services/device/KeyWrite.h"
#include "services/device/LoadStateRead.h"
#include "services/device/LoadStateWrite.h"
#include "services/device/MemoryBlockRead.h"
#include "services/device/MemoryBlockWrite.h"
#include "services/device/MemoryRead.h"
#include "services/device/MemoryWrite.h"
#include "services/device/UserMemoryRead.h"
#include "services/device/UserMemoryWrite.h"
#include "services/device/PropertyDescriptionRead.h"
#include "services/device/PropertyValueRead.h"
#include "services/device/PropertyValueWrite.h"
#include "services/device/ReadProgMode.h"
#include "services/device/RestartDeviceType0.h"
#include "services/device/RestartDeviceType1.h"
#include "services/device/SwitchProgMode.h"

#include <Poco/Types.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeindex>
#include <utility>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace {

/// A key's default: its value type and value.
struct Default
{
    std::string key;
    // Kept beside the value because the text comparison alone can't tell types apart: a UInt8 0
    // and a UInt16 0 both print as "0". std::type_index has no default constructor, so a Default
    // must be built with all its parts, as with() does.
    std::type_index type;
    Poco::Dynamic::Var value;
};

// T fixes the type stored in the Var. Integer rows must name it, as in with<Poco::UInt8>(key, 0),
// since a bare 0 would be deduced as int and fail the type check; bool and Bytes arguments already
// deduce the right type.
template <class T>
Default with(std::string key, T value)
{
    return {std::move(key), typeid(T), Poco::Dynamic::Var(value)};
}

// Returns the base pointer so that all instantiations share one function type and fit the Make
// column of the table. The caller owns the service.
template <class S>
std::unique_ptr<DeviceService> make()
{
    return std::make_unique<S>();
}

} // namespace

// Properties are looked up by the keys listed in the table, so a property that a service has
// beyond its row goes unnoticed here. When a service gains a property, add it to the row as well.
TEST(DeviceServiceShapeTest, EveryServiceWritesItsLabelAndDefaults)
{
    using Make = std::unique_ptr<DeviceService> (*)();
    // Inputs and outputs of the same name start differently: "input.PropertyId" and
    // "input.NumberOfElements" are 1, while their output twins are 0. The read row uses this list
    // as it stands.
    const std::vector<Default> propertyValue{
        with<Poco::UInt8>("input.ObjectIndex", 0),     with<Poco::UInt8>("input.PropertyId", 1),
        with<Poco::UInt8>("input.NumberOfElements", 1), with<Poco::UInt16>("input.StartIndex", 0),
        with<Poco::UInt8>("output.ObjectIndex", 0),    with<Poco::UInt8>("output.PropertyId", 0),
        with<Poco::UInt8>("output.NumberOfElements", 0), with<Poco::UInt16>("output.StartIndex", 0),
        with("output.Data", Bytes{})};
    // Command and state read share this list, so a default changed for one service must change for
    // the other or the list must be split. Input data starts as a single zero octet, output data
    // as empty.
    const std::vector<Default> functionProperty{
        with<Poco::UInt8>("input.ObjectIndex", 0),  with<Poco::UInt8>("input.PropertyId", 1),
        with("input.Data", Bytes{0x00}),            with<Poco::UInt8>("output.ObjectIndex", 0),
        with<Poco::UInt8>("output.PropertyId", 0), with<Poco::UInt8>("output.ReturnCode", 0),
        with("output.Data", Bytes{})};
    const std::vector<Default> memoryOutputs{with<Poco::UInt32>("output.Address", 0),
                                             with<Poco::UInt8>("output.Number", 0), with("output.Data", Bytes{})};
    const std::vector<Default> memoryRead{with<Poco::UInt32>("input.Address", 0), with<Poco::UInt8>("input.Number", 1)};
    // The part common to MemoryWrite, UserMemoryWrite and MemoryBlockWrite. The switch for
    // verifying the response is left out because its key isn't the same in all three rows:
    // UserMemoryWrite has "input.VerifyResponseData_In", the other two "input.VerifyResponseData".
    const std::vector<Default> memoryWrite{with<Poco::UInt32>("input.Address", 0), with("input.Data", Bytes{0x00}),
                                           with("input.VerifyPrincipleWritting", true),
                                           with("input.DeviceSupportsVerifyMode", false)};
    // Builds a new list from its parts in the given order and leaves the parts unchanged, so
    // memoryRead, memoryWrite and memoryOutputs can serve several rows.
    const auto joined = [](std::initializer_list<std::vector<Default>> parts) {
        std::vector<Default> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // A copy, because propertyValue itself must stay without the two write inputs for the
    // PropertyValueRead row.
    std::vector<Default> propertyWrite = propertyValue;
    propertyWrite.push_back(with("input.Data", Bytes{0x00}));
    propertyWrite.push_back(with("input.VerifyResponseData", true));
    // The extended services have no usable address until the caller sets one.
    const std::vector<Default> extendedObject{
        with<Poco::UInt16>("input.IndividualAddress", 0), with<Poco::UInt16>("input.ObjectType", 0),
        with<Poco::UInt16>("input.ObjectInstance", 0), with<Poco::UInt16>("input.PropertyId", 0)};
    // Takes the row's own defaults by value and puts the four object inputs in front, so
    // extendedObject is never altered. With the three entries given for the function property
    // services the result has seven.
    const auto extended = [&](std::vector<Default> more) {
        more.insert(more.begin(), extendedObject.begin(), extendedObject.end());
        return more;
    };
    const std::vector<Default> extendedFunction = extended(
        {with("input.Data", Bytes{}), with<Poco::UInt8>("output.ReturnCode", 0), with("output.Data", Bytes{})});

    const struct
    {
        std::string label;
        Make make;
        std::vector<Default> defaults;
        // Rows that end after their defaults keep the address of DeviceService. The extended rows
        // end in an explicit 0, which has to agree with the "input.IndividualAddress" default in
        // the same row, as both are checked.
        Poco::UInt16 address = DeviceService::DefaultIndividualAddress;
    } services[] = {
        {"PropertyValueRead", &make<PropertyValueRead>, propertyValue},
        {"PropertyValueWrite", &make<PropertyValueWrite>, propertyWrite},
        {"PropertyDescriptionRead", &make<PropertyDescriptionRead>,
         {with<Poco::UInt8>("input.ObjectIndex", 0), with<Poco::UInt8>("input.PropertyId", 0),
          with<Poco::UInt8>("input.PropertyIndex", 0), with<Poco::UInt8>("output.PropertyIndex", 0),
          with("output.WriteEnabled", false), with<Poco::UInt8>("output.Type", 0),
          with<Poco::UInt16>("output.MaxNumberOfElements", 0), with<Poco::UInt8>("output.ReadLevel", 0),
          with<Poco::UInt8>("output.WriteLevel", 0)}},
        {"AuthorizeRequest", &make<AuthorizeRequest>,
         {with<Poco::UInt32>("input.Key", 0), with<Poco::UInt8>("output.Level", 0)}},
        {"KeyWrite", &make<KeyWrite>,
         {with<Poco::UInt8>("input.Level", 0), with<Poco::UInt32>("input.Key", 0),
          with<Poco::UInt8>("output.Level", 0)}},
        {"FunctionPropertyCommand", &make<FunctionPropertyCommand>, functionProperty},
        {"FunctionPropertyStateRead", &make<FunctionPropertyStateRead>, functionProperty},
        {"ExtendedPropertyValueRead", &make<ExtendedPropertyValueRead>,
         extended({with<Poco::UInt8>("input.NumberOfElements", 0), with<Poco::UInt16>("input.StartIndex", 0),
                   with("output.Data", Bytes{})}),
         0},
        {"ExtendedPropertyValueWrite", &make<ExtendedPropertyValueWrite>,
         extended({with<Poco::UInt8>("input.NumberOfElements", 0), with<Poco::UInt16>("input.StartIndex", 0),
                   with("input.Data", Bytes{}), with("input.WriteUnconfirm", false),
                   with<Poco::UInt8>("output.ReturnCode", 0)}),
         0},
        {"ExtendedPropertyDescriptionRead", &make<ExtendedPropertyDescriptionRead>,
         extended({with<Poco::UInt16>("input.PropertyIndex", 0), with<Poco::UInt16>("output.PropertyId", 0),
                   with<Poco::UInt16>("output.PropertyIndex", 0), with<Poco::UInt16>("output.MainDPT", 0),
                   with<Poco::UInt16>("output.SubDPT", 0), with("output.WriteEnabled", false),
                   with<Poco::UInt8>("output.PDT", 0), with<Poco::UInt16>("output.MaxNumberOfElements", 0),
                   with<Poco::UInt8>("output.ReadLevel", 0), with<Poco::UInt8>("output.WriteLevel", 0)}),
         0},
        {"ExtendedFunctionPropertyCommand", &make<ExtendedFunctionPropertyCommand>, extendedFunction, 0},
        {"ExtendedFunctionPropertyStateRead", &make<ExtendedFunctionPropertyStateRead>, extendedFunction, 0},
        {"MemoryRead", &make<MemoryRead>, joined({memoryRead, memoryOutputs})},
        {"UserMemoryRead", &make<UserMemoryRead>, joined({memoryRead, memoryOutputs})},
        {"MemoryWrite", &make<MemoryWrite>,
         joined({memoryWrite, {with("input.VerifyResponseData", true)}, memoryOutputs})},
        {"UserMemoryWrite", &make<UserMemoryWrite>,
         joined({memoryWrite, {with("input.VerifyResponseData_In", true)}, memoryOutputs})},
        {"ExtendedMemoryRead", &make<ExtendedMemoryRead>,
         {with<Poco::UInt16>("input.IndividualAddress", 0), with<Poco::UInt32>("input.Address", 0),
          with<Poco::UInt8>("input.Number", 0), with<Poco::UInt8>("output.ReturnCode", 0),
          with("output.Data", Bytes{})},
         0},
        {"ExtendedMemoryWrite", &make<ExtendedMemoryWrite>,
         {with<Poco::UInt16>("input.IndividualAddress", 0), with<Poco::UInt32>("input.Address", 0),
          with("input.Data", Bytes{}), with<Poco::UInt8>("output.ReturnCode", 0),
          with<Poco::UInt16>("output.Crc", 0)},
         0},
        {"MemoryBlockRead", &make<MemoryBlockRead>,
         {with<Poco::UInt32>("input.Address", 0), with<Poco::UInt32>("input.Number", 1),
          with("input.UseExtended", false), with<Poco::UInt32>("output.Address", 0), with("output.Data", Bytes{})}},
        {"MemoryBlockWrite", &make<MemoryBlockWrite>,
         joined({memoryWrite,
                 {with("input.VerifyResponseData", true), with("input.UseExtended", false),
                  with("output.Data", Bytes{})}})},
        {"DeviceDescriptorType2Read", &make<DeviceDescriptorType2Read>,
         {with<Poco::UInt16>("output.Manufacturer", 0), with<Poco::UInt16>("output.ApplicationId", 0),
          with<Poco::UInt8>("output.ApplicationVersion", 0), with<Poco::UInt8>("output.ManagementProfile", 0),
          with<Poco::UInt8>("output.ChannelCountA", 0), with<Poco::UInt16>("output.ChannelCodeA", 0),
          with<Poco::UInt8>("output.ChannelCountB", 0), with<Poco::UInt16>("output.ChannelCodeB", 0),
          with<Poco::UInt8>("output.ChannelCountC", 0), with<Poco::UInt16>("output.ChannelCodeC", 0),
          with<Poco::UInt8>("output.ChannelCountD", 0), with<Poco::UInt16>("output.ChannelCodeD", 0)}},
        {"RestartDeviceType0", &make<RestartDeviceType0>, {with("input.ConnectionOriented", false)}},
        {"RestartDeviceType1", &make<RestartDeviceType1>,
         {with<Poco::UInt8>("input.EraseCode", 1), with<Poco::UInt8>("input.ChannelNumber", 0),
          with<Poco::UInt8>("output.ErrorCode", 0), with<Poco::UInt16>("output.ProcessTime", 0)}},
        {"LoadStateRead", &make<LoadStateRead>,
         {with<Poco::UInt8>("input.ObjectIndex", 0), with<Poco::UInt8>("output.LoadState", 0)}},
        {"LoadStateWrite", &make<LoadStateWrite>,
         {with<Poco::UInt8>("input.ObjectIndex", 0), with<Poco::UInt8>("input.LoadEvent", 0),
          with("input.AdditionalInformation", Bytes(9, 0)), with<Poco::UInt8>("output.LoadState", 0)}},
        {"ReadProgMode", &make<ReadProgMode>,
         {with<Poco::UInt32>("input.RealisationType", 0), with("output.IsProgModeEnabled", false)}},
        {"SwitchProgMode", &make<SwitchProgMode>,
         {with("input.EnableProgMode", false), with<Poco::UInt32>("input.RealisationType", 0)}},
    };
    for (const auto& s : services)
    {
        SCOPED_TRACE(s.label);
        // A fresh service for each row, so the values seen are those of its constructor and
        // nothing set earlier can leak in.
        const auto service = s.make();
        EXPECT_EQ(service->getServiceType(), s.label);
        EXPECT_EQ(service->getIndividualAddress(), s.address);
        EXPECT_EQ(service->getMaxApduLength(), 15);
        for (const auto& d : s.defaults)
        {
            SCOPED_TRACE(d.key);
            const Poco::Dynamic::Var value = service->getProperty(d.key);
            // Type before text: extract<T>() on a Poco Var demands the exact type, so a default
            // stored with another integer width would break such callers even though its text is
            // the same.
            EXPECT_EQ(std::type_index(value.type()), d.type);
            EXPECT_EQ(value.toString(), d.value.toString());
        }
    }
    // The constants are compared with literal keys because callers may use either form. Level_In
    // and Level_Out of KeyWrite show why the prefix matters: without it the two levels would share
    // one entry.
    EXPECT_EQ(PropertyValueWrite::VerifyResponseData_In, "input.VerifyResponseData");
    EXPECT_EQ(PropertyDescriptionRead::MaxNumberOfElements_Out, "output.MaxNumberOfElements");
    EXPECT_EQ(KeyWrite::Level_In, "input.Level");
    EXPECT_EQ(KeyWrite::Level_Out, "output.Level");
    EXPECT_EQ(ExtendedPropertyValueWrite::WriteUnconfirm_In, "input.WriteUnconfirm");
    EXPECT_EQ(ExtendedPropertyDescriptionRead::MainDPT_Out, "output.MainDPT");
    EXPECT_EQ(ExtendedFunctionPropertyStateRead::IndividualAddress_In, DeviceService::IndividualAddress_In);
}

TEST(DeviceServiceShapeTest, ViewsWriteTheDeclaredTypeAndReadAnyNumber)
{
    PropertyValueWrite write;
    PropertyValueWrite_In in(write);
    in.setStartIndex(0x123);
    // extract<Poco::UInt16>() throws on any other stored type, so this line proves that the setter
    // stored a UInt16 and not just a number equal to 0x123.
    EXPECT_EQ(write.getProperty("input.StartIndex").extract<Poco::UInt16>(), 0x123);
    // The address set through the view has to reach the service itself, and reading it back
    // through either one gives the same 0x1203.
    in.setIndividualAddress(0x1203);
    EXPECT_EQ(write.getIndividualAddress(), 0x1203);
    EXPECT_EQ(in.getIndividualAddress(), 0x1203);

    // Reading is more lenient than writing: the getter converts what it finds. The text "7"
    // becomes 7, while the int 300 is accepted by setProperty and refused only on reading, because
    // it doesn't fit the UInt8 of an object index.
    write.setProperty("input.ObjectIndex", Poco::Dynamic::Var(std::string("7")));
    EXPECT_EQ(in.getObjectIndex(), 7);
    write.setProperty("input.ObjectIndex", Poco::Dynamic::Var(300));
    EXPECT_THROW(in.getObjectIndex(), Poco::RangeException);
    // Byte vectors are taken only as byte vectors.
    write.setProperty("input.Data", Poco::Dynamic::Var(std::string("01")));
    EXPECT_THROW(in.getData(), Poco::BadCastException);
    // An empty Var is reported with a different exception from a value of the wrong type, so a
    // missing value can be told from a wrong one.
    write.setProperty("input.Data", Poco::Dynamic::Var());
    EXPECT_THROW(in.getData(), Poco::InvalidAccessException);

    // A second view on the same service. Its setData fills "output.Data" and leaves "input.Data"
    // with the empty Var set above.
    PropertyValueWrite_Out out(write);
    out.setData({0x01, 0x02});
    EXPECT_EQ(write.getProperty("output.Data").extract<Bytes>(), (Bytes{0x01, 0x02}));
    EXPECT_EQ(in.getVerifyResponseData(), true) << "inputs and outputs of one name are apart";
}

TEST(DeviceServiceShapeTest, AServiceMadeFromAnotherTakesItsPortAndInputs)
{
    DeviceBench b;
    // Object 0 is enough, as the read below keeps the default object index 0. Property 11 holds a
    // single element, 0x42.
    b.device->withState([](DeviceState& state) {
        state.objects.resize(1);
        state.objects[0].properties[11].elements = {0x42};
    });
    // A plain DeviceService serves as the source: it brings the port, address, timeout and
    // whatever properties are set on it, without being a property read itself.
    DeviceService outer(b.bench.servicePort);
    outer.setIndividualAddress(kDevice);
    outer.setTimeout(3000);
    outer.setProperty("input.PropertyId", Poco::Dynamic::Var(Poco::UInt8{11}));
    // Stored as an int on purpose of the lenient getters: the read has to convert it to its UInt16
    // start index. The value 1 addresses the first element; the service's own default would be 0.
    outer.setProperty("input.StartIndex", Poco::Dynamic::Var(1));

    PropertyValueRead read(outer);
    EXPECT_EQ(read.getServicePortPtr(), b.bench.servicePort);
    EXPECT_EQ(read.getTimeout(), 3000u);
    EXPECT_EQ(read.getIndividualAddress(), kDevice);
    EXPECT_EQ(PropertyValueRead_In(read).getPropertyId(), 11);
    // The source never set this property, so the default of PropertyValueRead must survive the
    // copying of inputs.
    EXPECT_EQ(PropertyValueRead_In(read).getNumberOfElements(), 1) << "its own default";
    read.run();
    EXPECT_EQ(hexText(PropertyValueRead_Out(read).getData()), "42");

    // Without a source or a port the service can still be constructed; the lack shows up only in
    // run(), as error 8194.
    PropertyValueRead alone;
    EXPECT_EQ(outcomeOf([&] { alone.run(); }).code, 8194);
}

// The count limits never wrap: below the fixed octets of the APDU there is no room at all.
TEST(DeviceServiceShapeTest, CountLimits)
{
    // Each row gives an APDU length n and the counts that must come out for it. The rows sit
    // around the points where a limit leaves 0 or reaches its cap.
    const struct
    {
        unsigned int n;
        // n - 5, capped at 15: 6 gives 1 and 19 gives 14, while 24 would give 19 and yields 15.
        // With n = 5 or less the result is 0; a plain unsigned subtraction would wrap to a huge
        // count at n = 4.
        unsigned int propertyValue;
        // n - 3 without a cap in the tested range: 4 gives 1, 15 gives 12 and 254 gives 251.
        unsigned int functionProperty;
        // n - 9 and uncapped: 10 gives 1, 25 gives 16 and 254 gives 245.
        unsigned int extendedRead;
        // n - 9 like the extended read, but capped at 15. The rows 24 and 25 part the two: both
        // reach 15 at 24, and at 25 the read goes on to 16 while the write stays.
        unsigned int extendedWrite;
        // n - 6 and uncapped: 7 gives 1, 15 gives 9 and 254 gives 248.
        unsigned int extendedFunction;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},       {2, 0, 0, 0, 0, 0},          {3, 0, 0, 0, 0, 0},       {4, 0, 1, 0, 0, 0},
        {5, 0, 2, 0, 0, 0},       {6, 1, 3, 0, 0, 0},          {7, 2, 4, 0, 0, 1},       {9, 4, 6, 0, 0, 3},
        {10, 5, 7, 1, 1, 4},      {15, 10, 12, 6, 6, 9},       {19, 14, 16, 10, 10, 13}, {24, 15, 21, 15, 15, 18},
        {25, 15, 22, 16, 15, 19}, {254, 15, 251, 245, 15, 248},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(PropertyValueRead::getPossibileMaxNumber(c.n), c.propertyValue);
        EXPECT_EQ(PropertyValueWrite::getPossibileMaxNumber(c.n), c.propertyValue);
        EXPECT_EQ(FunctionPropertyCommand::getPossibileMaxNumber(c.n), c.functionProperty);
        EXPECT_EQ(FunctionPropertyStateRead::getPossibileMaxNumber(c.n), c.functionProperty);
        EXPECT_EQ(ExtendedPropertyValueRead::getPossibileMaxNumber(c.n), c.extendedRead);
        EXPECT_EQ(ExtendedPropertyValueWrite::getPossibileMaxNumber(c.n), c.extendedWrite);
        EXPECT_EQ(ExtendedFunctionPropertyCommand::getPossibileMaxNumber(c.n), c.extendedFunction);
        EXPECT_EQ(ExtendedFunctionPropertyStateRead::getPossibileMaxNumber(c.n), c.extendedFunction);
    }
}

// A mismatch of written key material names the property and shows none of the octets.
TEST(DeviceServiceShapeTest, DataMismatchTextsKeepKeysOut)
{
    knx::PropertyValue_Write_Scaffold<knx::ApplicationRequestTelegram> value;
    value.getPayload().setPropertyId(0x35);
    value.getPayload().setData({0x01, 0x03});
    // The arguments are the data received, then the data expected. For an ordinary property such
    // as 53 (0x35) both are printed and the given property name doesn't appear in the text.
    EXPECT_EQ(DeviceServiceShape::dataMismatchText(value, {0x01, 0x02}, {0x01, 0x03}, "PropertyId 53"),
              "Data mismatch, get: 01 02 expected: 01 03");

    // A function-property command to the FDSK property carries the key (the key table).
    knx::FunctionPropertyCommand_Scaffold<knx::ApplicationRequestTelegram> fdsk;
    fdsk.getPayload().setObjectIndex(3);
    fdsk.getPayload().setPropertyId(201);
    const Bytes key{0x00, 0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18,
                    0x29, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E, 0x8F, 0x90};
    fdsk.getPayload().setData(key);
    // The received octets are all zero and as many as the key has, so the two differ in content
    // and not in length. The text must then name the property and leave out both sides, since the
    // expected side is the key itself.
    const std::string text = DeviceServiceShape::dataMismatchText(fdsk, Bytes(key.size(), 0), key, "PropertyId 201");
    EXPECT_EQ(text, "Data mismatch, PropertyId 201 (key material not shown)");

    // Here nothing was received at all. The exception must carry the same text as above, so the
    // length mismatch gives no other wording and the key stays out of the message.
    const Outcome thrown = outcomeOf([&] { DeviceServiceShape::requireSameData(fdsk, {}, key, "PropertyId 201"); });
    EXPECT_EQ(thrown.type, std::type_index(typeid(DeviceErrorException)));
    EXPECT_EQ(thrown.message, text);
    // Equal data must pass silently: outcomeOf gives code 0 when nothing is thrown.
    EXPECT_EQ(outcomeOf([&] { DeviceServiceShape::requireSameData(fdsk, key, key, "PropertyId 201"); }).code, 0);
}

/*
 * Exercises the OEM production path of the module configuration against simulated modules: a
 * version read, an authorisation with the stored OEM key, the item reads or writes, and the end of
 * the authorisation. A test points the configuration at a module, calls a C function and compares
 * the requests the module logged, the data on either side and the settings left on the service
 * port. Buffers and NewData are the caller's side of reads and writes; OemFault switches make a
 * module refuse or answer with a wrong length. The address and the stored OEM key stay set between
 * calls, so they have to be set before the operation they are meant for. A module's log also grows
 * until a test clears it, so a trace can begin with the requests of an earlier call.
 */
#include "ModuleFixture.h"

#include "procedures/OemProduction.h"
#include "support/ErrorCallbackRecorder.h"
#include "support/EveryLogger.h"
#include "support/SimulatedOemModule.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>

using namespace tarvo::test;
using tarvo::moduleconfig::procedures::OemProduction;
using OemFault = SimulatedOemModule::OemFault;
using Trace = std::vector<std::string>;

namespace {

// In log texts this address reads 1.1.96: 0x1 is the area, 0x1 the line and 0x60 the device, 96.
constexpr std::uint16_t kOem = 0x1160;

/// Caller buffers of every item, filled with a mark that no module answers.
struct Buffers
{
    // The buffers start with this value so that untouched() can tell an item that was never
    // delivered from one that was.
    static constexpr std::uint8_t Mark = 0xEE;
    std::array<std::uint8_t, MC_MANUFACTURER_ID_LENGTH> manufacturerId;
    std::array<std::uint8_t, MC_MANUFACTURER_DATA_LENGTH> manufacturerData;
    std::array<std::uint8_t, MC_ORDER_INFO_LENGTH> orderInfo;
    std::array<std::uint8_t, MC_HARDWARE_TYPE_LENGTH> hardwareType;
    std::array<std::uint8_t, MC_SERIAL_NUMBER_LENGTH> serialNumber;
    std::array<std::uint8_t, MC_FDSK_LENGTH> fdsk;

    Buffers()
    {
        manufacturerId.fill(Mark);
        manufacturerData.fill(Mark);
        orderInfo.fill(Mark);
        hardwareType.fill(Mark);
        serialNumber.fill(Mark);
        fdsk.fill(Mark);
    }
    // The record holds pointers into this object, so the object must outlive the call, and a copy
    // of it would not receive the data.
    mc_t record()
    {
        return mc_t{manufacturerId.data(), manufacturerData.data(), orderInfo.data(),
                    hardwareType.data(),   serialNumber.data(),     fdsk.data()};
    }
    static Bytes of(const std::uint8_t* first, std::size_t size) { return Bytes(first, first + size); }
    /// The buffer of an OEM item number.
    Bytes item(std::uint8_t number) const
    {
        // The numbers are those of the OEM production object and do not follow the order of the
        // mc_t fields: the manufacturer id comes first in the record but is item 4, and the FDSK
        // comes last but is item 1. Any number outside 1 to 5 falls to the order information, item
        // 6.
        switch (number)
        {
        case 1:
            return Bytes(fdsk.begin(), fdsk.end());
        case 2:
            return Bytes(serialNumber.begin(), serialNumber.end());
        case 3:
            return Bytes(hardwareType.begin(), hardwareType.end());
        case 4:
            return Bytes(manufacturerId.begin(), manufacturerId.end());
        case 5:
            return Bytes(manufacturerData.begin(), manufacturerData.end());
        default:
            return Bytes(orderInfo.begin(), orderInfo.end());
        }
    }
    // True only if no octet was changed, so a partly filled buffer counts as touched.
    bool untouched(std::uint8_t number) const
    {
        const Bytes b = item(number);
        return std::all_of(b.begin(), b.end(), [](std::uint8_t o) { return o == Mark; });
    }
};

/// Production data to write, distinct from what the modules hold.
struct NewData
{
    // Differs from the 0x00 0xC5 that the simulated modules answer, so a write that did not arrive
    // shows when the value is compared.
    std::array<std::uint8_t, MC_MANUFACTURER_ID_LENGTH> manufacturerId{0x01, 0x7A};
    std::array<std::uint8_t, MC_MANUFACTURER_DATA_LENGTH> manufacturerData{0x10, 0x20, 0x30, 0x40};
    std::array<std::uint8_t, MC_ORDER_INFO_LENGTH> orderInfo{'O', 'E', 'M', '-', 'Q', '3', '-', '0', '4', '2'};
    std::array<std::uint8_t, MC_HARDWARE_TYPE_LENGTH> hardwareType{0x00, 0x00, 0x03, 0x02, 0x00, 0x07};
    std::array<std::uint8_t, MC_SERIAL_NUMBER_LENGTH> serialNumber{0x00, 0xC5, 0x10, 0x20, 0x30, 0x40};
    std::array<std::uint8_t, MC_FDSK_LENGTH> fdsk{0xF7, 0x3A, 0x91, 0x0C, 0x5E, 0xB2, 0x48, 0xD6,
                                                  0x2F, 0x83, 0x6B, 0xE9, 0x14, 0xC7, 0x7D, 0xA0};

    mc_t record()
    {
        return mc_t{manufacturerId.data(), manufacturerData.data(), orderInfo.data(),
                    hardwareType.data(),   serialNumber.data(),     fdsk.data()};
    }
};

const Bytes kNewOemKey = {0x9C, 0x27, 0xE4, 0x51, 0x0B, 0xD8, 0x63, 0xAF,
                          0x36, 0x72, 0xC1, 0x8E, 0x05, 0xBB, 0x49, 0xF2};

// The trace of reading a full record. The items come in the order of the mc_t fields, hence 4, 5,
// 6, 3, 2, and item 1 is missing because the FDSK is not read even when the record has a buffer
// for it.
const Trace kReadAll = {"version", "authorize", "read 4", "read 5", "read 6", "read 3", "read 2", "end"};

/// The module configuration pointed at a module of the OEM-capable model at kOem (version
/// 0x0800, KNX Secure) with the OEM key it expects stored; the fixture's plain Q-3 module
/// stays on the bus at kModule.
class OemProductionPath : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        oem = addOemModule(kOem);
        // Tests start with kOem addressed and its key stored; a test that wants another module
        // changes the address itself.
        mc_set_ind_addr(kOem);
        mc_set_auth_key_oem_prod(SimulatedOemModule::DefaultOemKey.data());
    }
    void TearDown() override
    {
        // The key sits in the configuration of the process, not in this fixture, and would
        // otherwise still be stored when the next test starts.
        mc_clear_auth_key_oem_prod();
        ModuleFixture::TearDown();
        // The service port's workers log to the capture until the service port is released.
        logs.reset();
    }

    /// Captures every logger until the ports are released.
    EveryLogger& captureLogs()
    {
        // The reference stays valid until TearDown, or until a second call replaces the capture.
        logs = std::make_unique<EveryLogger>();
        return *logs;
    }

    std::shared_ptr<SimulatedOemModule> addOemModule(std::uint16_t address,
                                                     std::uint16_t version = SimulatedOemModule::DefaultVersion,
                                                     bool secure = true)
    {
        auto added = std::make_shared<SimulatedOemModule>(address, version, secure);
        // A module has to be known to both the bus and the confirmations. The shared pointer
        // returned lets a test set faults and read the log while the module stays on the bus.
        port->bus.addModel(added);
        confirmations->addDevice(added);
        return added;
    }

    /// Every authorisation the module granted was ended.
    static bool allEnded(SimulatedOemModule& module)
    {
        // Also true when no authorisation was granted, as with a refused one. The trace, not this
        // check, shows whether an end was sent.
        const auto granted = module.authorisations();
        return std::all_of(granted.begin(), granted.end(),
                           [](const SimulatedOemModule::Authorisation& a) { return a.ended; });
    }

    std::shared_ptr<SimulatedOemModule> oem;
    std::unique_ptr<EveryLogger> logs;
};

} // namespace

TEST_F(OemProductionPath, TheRoadEndToEndThroughTheCFunctions)
{
    // Chosen to differ from the values the operations leave behind when they fail, co on and 50
    // octets, so that a restored setting can be told from a changed one.
    ASSERT_EQ(tarvo_sp_set_max_apdu_length(sp, 30), TARVO_OK);
    ASSERT_EQ(tarvo_sp_set_co(sp, false), TARVO_OK);
    EXPECT_TRUE(mc_is_oem_prod_supported());
    EXPECT_EQ(oem->oemTrace(), Trace{"version"});
    EXPECT_EQ(settings(), "co off apdu 30");

    // Written with a new OEM key: the key first, then the items in the record's order, the
    // FDSK last, and the authorisation ended.
    NewData data;
    EXPECT_EQ(mc_write_config_oem_prod(data.record(), kNewOemKey.data()), TARVO_OK);
    // The log has not been cleared since the support question, so the first "version" belongs to
    // that question and the second to the write, which asks again for itself.
    EXPECT_EQ(oem->oemTrace(), (Trace{"version", "version", "authorize", "set key", "write 4", "write 5", "write 6",
                                      "write 3", "write 2", "write 1", "end"}));
    EXPECT_EQ(settings(), "co off apdu 30");
    EXPECT_EQ(oem->oemKey(), kNewOemKey);
    EXPECT_EQ(oem->oemItem(1), Buffers::of(data.fdsk.data(), data.fdsk.size()));
    EXPECT_EQ(oem->oemItem(2), Buffers::of(data.serialNumber.data(), data.serialNumber.size()));
    EXPECT_EQ(oem->oemItem(6), Buffers::of(data.orderInfo.data(), data.orderInfo.size()));
    EXPECT_FALSE(oem->isAuthorised());
    // The plain path's properties are not touched.
    EXPECT_EQ(oem->requests(SimulatedModule::PropertyValueWrite), 0u);

    // Read back under the new key, all items under one authorisation; the FDSK is never read.
    mc_set_auth_key_oem_prod(kNewOemKey.data());
    // Empties the request log so that the next trace holds the read alone. The list of
    // authorisations is not part of that log and keeps the one from the write.
    oem->withModule([](SimulatedModule::Module& m) { m.log.clear(); });
    Buffers read;
    mc_t record = read.record();
    EXPECT_EQ(mc_read_config(&record), TARVO_OK);
    EXPECT_EQ(oem->oemTrace(), kReadAll);
    // After a read co is back to off, but the APDU length stays at 50, whereas the write above put
    // back 30.
    EXPECT_EQ(settings(), "co off apdu 50");
    for (const std::uint8_t item : {2, 3, 4, 5, 6})
        EXPECT_EQ(read.item(item), oem->oemItem(item)) << "item " << int{item};
    EXPECT_EQ(read.item(4), Buffers::of(data.manufacturerId.data(), data.manufacturerId.size()));
    EXPECT_TRUE(read.untouched(1));
    // One authorisation from the write and one from the read: five items were read under a single
    // one.
    EXPECT_EQ(oem->authorisations().size(), 2u);
    EXPECT_TRUE(allEnded(*oem));

    // The single-item functions take the same path.
    std::array<std::uint8_t, MC_SERIAL_NUMBER_LENGTH> serial{};
    oem->withModule([](SimulatedModule::Module& m) { m.log.clear(); });
    EXPECT_EQ(mc_read_serial_number(serial.data()), TARVO_OK);
    EXPECT_EQ(oem->oemTrace(), (Trace{"version", "authorize", "read 2", "end"}));
    EXPECT_EQ(Buffers::of(serial.data(), serial.size()), Buffers::of(data.serialNumber.data(), data.serialNumber.size()));
}

TEST_F(OemProductionPath, TheVersionDecidesThePath)
{
    struct Case
    {
        const char* name;
        std::uint16_t version;
        std::vector<SimulatedOemModule::OemSwitch> faults;
        bool supported;
    };
    // The limit is 0x0800, inclusive. A refused version read, or an answer that is not exactly two
    // octets long, counts as unsupported even if the module's version is high enough. In a
    // VersionLength switch the third value is the number of octets answered.
    const std::vector<Case> cases = {
        {"0x07FF", 0x07FF, {}, false},
        {"0x0800", 0x0800, {}, true},
        {"0x0801", 0x0801, {}, true},
        {"0x1000", 0x1000, {}, true},
        {"refused", 0x0800, {{OemFault::VersionRefused}}, false},
        {"one octet", 0x0800, {{OemFault::VersionLength, 0, 1}}, false},
        {"three octets", 0x0800, {{OemFault::VersionLength, 0, 3}}, false},
        {"one octet of a supported version", 0x1000, {{OemFault::VersionLength, 0, 1}}, false},
    };
    std::uint16_t address = 0x1170;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new module and address for each case, 0x1170 to 0x1177, so neither a fault nor a log
        // carries over to the next.
        const auto device = addOemModule(address, c.version);
        for (const auto& fault : c.faults)
            device->addOemSwitch(fault);
        mc_set_ind_addr(address++);
        const std::string before = settings();
        EXPECT_EQ(mc_is_oem_prod_supported(), c.supported);
        EXPECT_EQ(settings(), before) << "restored";

        // A read takes the same path: the OEM items, or the device object's properties.
        std::array<std::uint8_t, MC_MANUFACTURER_ID_LENGTH> id{};
        EXPECT_EQ(mc_read_manufacturer_id(id.data()), TARVO_OK);
        // Two version reads: one for the question, one for the read itself, which does not rely on
        // the earlier answer.
        if (c.supported)
            EXPECT_EQ(device->oemTrace(), (Trace{"version", "version", "authorize", "read 4", "end"}));
        else
        {
            EXPECT_EQ(device->oemTrace(), (Trace{"version", "version"}));
            // Each of the two operations identifies the module with two property reads, and the
            // item takes one more: 2 + 2 + 1 = 5.
            EXPECT_EQ(device->requests(SimulatedModule::PropertyValueRead), 2u + 2u + 1u)
                << "two identifications, then the item";
        }
        // The id is the same on both paths, so the value shows that the read worked and the trace
        // shows which way it went.
        EXPECT_EQ(Buffers::of(id.data(), id.size()), (Bytes{0x00, 0xC5}));
    }

    // A module of another model is not asked for a version, and leaves none stored.
    mc_set_ind_addr(kModule);
    EXPECT_FALSE(mc_is_oem_prod_supported());
    EXPECT_EQ(module->requests(SimulatedModule::PropertyExtValueRead), 0u);
    EXPECT_EQ(config().getOemProductionVersion(), 0u);
}

TEST_F(OemProductionPath, ThePathIsChosenForTheModuleAddressed)
{
    struct Case
    {
        const char* name;
        bool oemFirst;
        std::function<int()> operation;
        int code;
        /// What the second module received of the OEM production object.
        Trace second;
    };
    std::array<std::uint8_t, MC_MANUFACTURER_ID_LENGTH> id{0x01, 0x7A};
    const auto writeId = [&] { return mc_write_manufacturer_id(id.data()); };
    // The new key of the other path is not used.
    mc_t idOnly{};
    // The other pointers stay null and their items are skipped, so item 4 is the only write
    // expected on the OEM path.
    idOnly.manufacturer_id = id.data();
    const std::uint32_t authorisationKey = 0x5EC12E7A;
    // In each case one module is asked for OEM support and the address is then moved to the other
    // before the operation, without asking again. The path must follow the module now addressed,
    // not the answer kept from the first. The plain modules have no OEM trace, so the first three
    // cases leave it empty and are checked through request counts.
    const std::vector<Case> cases = {
        {"OEM, then plain: written on the plain path", true, writeId, TARVO_OK, {}},
        {"OEM, then plain: no new OEM key on the plain path", true,
         [&] { return mc_write_config_oem_prod(idOnly, kNewOemKey.data()); }, TARVO_OK, {}},
        {"OEM, then plain: the OEM key write refused", true,
         [] { return mc_write_auth_key_oem_prod(kNewOemKey.data()); }, TARVO_ERROR_LIBRARY, {}},
        {"plain, then OEM, not asked first: written on the OEM path", false, writeId, TARVO_OK,
         {"version", "authorize", "write 4", "end"}},
        {"plain, then OEM: no authorisation key on the OEM path", false,
         [&] { return mc_write_config(idOnly, &authorisationKey); }, TARVO_OK,
         {"version", "authorize", "write 4", "end"}},
        {"plain, then OEM, not asked first: the OEM key written", false,
         [] { return mc_write_auth_key_oem_prod(kNewOemKey.data()); }, TARVO_OK,
         {"version", "authorize", "set key", "end"}},
    };
    std::uint16_t address = 0x1180;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case takes two new addresses: 0x1180 and 0x1181 for the first, 0x118A and 0x118B
        // for the sixth.
        const std::uint16_t oemAddress = address++;
        const std::uint16_t plainAddress = address++;
        const auto oemModule = addOemModule(oemAddress);
        const auto plainModule = addModule(plainAddress);
        mc_set_ind_addr(c.oemFirst ? oemAddress : plainAddress);
        EXPECT_EQ(mc_is_oem_prod_supported(), c.oemFirst);
        mc_set_ind_addr(c.oemFirst ? plainAddress : oemAddress);
        EXPECT_EQ(c.operation(), c.code);
        if (c.oemFirst)
        {
            EXPECT_EQ(oemModule->oemTrace(), Trace{"version"}) << "nothing more to the first module";
            EXPECT_EQ(plainModule->requests(SimulatedModule::FunctionPropertyExtCommand), 0u);
            EXPECT_EQ(plainModule->requests(SimulatedModule::PropertyExtValueRead), 0u);
            EXPECT_EQ(plainModule->requests(SimulatedModule::KeyWrite), 0u);
            // The same id is item 12 on the plain path and item 4 on the OEM path.
            if (c.code == TARVO_OK)
                EXPECT_EQ(plainModule->item(12), Buffers::of(id.data(), id.size()));
            else
                EXPECT_EQ(errorText(TARVO_ERROR_LIBRARY), "Exception: Device doen't support OEM production properties");
        }
        else
        {
            // One "version" here, not two: the question went to the plain module, so this one
            // comes from the operation.
            EXPECT_EQ(oemModule->oemTrace(), c.second);
            // These three requests belong to the plain path. Their absence shows that the
            // authorisation key given to mc_write_config was neither used to authorise nor
            // written.
            EXPECT_EQ(oemModule->requests(SimulatedModule::PropertyValueWrite), 0u);
            EXPECT_EQ(oemModule->requests(SimulatedModule::KeyWrite), 0u);
            EXPECT_EQ(oemModule->requests(SimulatedModule::AuthorizeRequest), 0u);
            EXPECT_TRUE(allEnded(*oemModule));
        }
    }
}

TEST_F(OemProductionPath, EveryOpenedAuthorisationIsEndedAfterAFailure)
{
    struct Case
    {
        const char* name;
        std::vector<SimulatedOemModule::OemSwitch> faults;
        bool write;
        int code;
        std::string text;
        Trace trace;
        /// The OEM items whose buffers (read) or module values (write) stay as they were.
        std::vector<std::uint8_t> untouched;
        bool secure = true;
    };
    // The second value of a fault picks the sub-command or the item, the third the number of
    // octets answered. The lengths in the error texts include two octets in front of the data: 4
    // octets of serial number are reported as 6 where 6 + 2 = 8 are expected, and 11 of order
    // information as 13 where 10 + 2 = 12 are. The first failure stops the items, so those later
    // in the order stay untouched; item 2 is the last one read, which is why its refusal leaves
    // the full trace. A refused authorisation has no end, since none was opened.
    const std::vector<Case> cases = {
        {"authorise refused",
         {{OemFault::AuthorizeRefused, OemProduction::Authorize}},
         false,
         TARVO_ERROR_LIBRARY,
         "Authorize CMD (2) returnes with ",
         {"version", "authorize"},
         {2, 3, 4, 5, 6}},
        {"item 2 refused on read",
         {{OemFault::ItemRefused, 2}},
         false,
         TARVO_ERROR_LIBRARY,
         "Get Individualized production item (2) returnes with ",
         kReadAll,
         {2}},
        {"serial number answered with 4 octets",
         {{OemFault::ItemLength, 2, 4}},
         false,
         TARVO_ERROR_DATA_FORMAT,
         "The OEM production item 2 (serial number) is answered with 6 octets, expected 8",
         kReadAll,
         {2}},
        {"order information answered with 11 octets",
         {{OemFault::ItemLength, 6, 11}},
         false,
         TARVO_ERROR_DATA_FORMAT,
         "item 6 (order information) is answered with 13 octets, expected 12",
         {"version", "authorize", "read 4", "read 5", "read 6", "end"},
         {6, 3, 2}},
        {"item 3 refused on write",
         {{OemFault::ItemRefused, 3}},
         true,
         TARVO_ERROR_LIBRARY,
         "Individualize production item (3) returnes with ",
         {"version", "authorize", "write 4", "write 5", "write 6", "write 3", "end"},
         {3, 2, 1}},
        {"authorisation lost after item 5",
         {{OemFault::AuthorizationLostAfter, 5}},
         true,
         TARVO_ERROR_LIBRARY,
         "Individualize production item (6) returnes with ",
         {"version", "authorize", "write 4", "write 5", "write 6", "end"},
         {6, 3, 2, 1}},
        {"FDSK without a security object",
         {},
         true,
         TARVO_ERROR_LIBRARY,
         "FDSK is set but the device do not support security",
         {"version", "authorize", "end"},
         {4, 5, 6, 3, 2, 1},
         false},
    };
    std::uint16_t address = 0x1190;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto device = addOemModule(address, SimulatedOemModule::DefaultVersion, c.secure);
        for (const auto& fault : c.faults)
            device->addOemSwitch(fault);
        mc_set_ind_addr(address++);
        // Taken before the operation, because a failed write is judged by the module still holding
        // these values.
        std::map<std::uint8_t, Bytes> held;
        for (const std::uint8_t item : {1, 2, 3, 4, 5, 6})
            held[item] = device->oemItem(item);

        Buffers buffers;
        NewData data;
        int code = 0;
        // A null key means that no new OEM key is written, so none of the write traces has a "set
        // key".
        if (c.write)
            code = mc_write_config_oem_prod(data.record(), nullptr);
        else
        {
            mc_t record = buffers.record();
            code = mc_read_config(&record);
        }
        EXPECT_EQ(code, c.code);
        // Looks for a part of the text; the return code that follows "returnes with " is left
        // open.
        EXPECT_NE(errorText(c.code).find(c.text), std::string::npos) << errorText(c.code);
        EXPECT_EQ(device->oemTrace(), c.trace);
        EXPECT_TRUE(allEnded(*device));
        EXPECT_EQ(settings(), "co on apdu 50") << "a failure restores nothing";
        for (const std::uint8_t item : c.untouched)
        {
            if (c.write)
                EXPECT_EQ(device->oemItem(item), held[item]) << "item " << int{item};
            else
                EXPECT_TRUE(buffers.untouched(item)) << "item " << int{item};
        }
        EXPECT_TRUE(buffers.untouched(1)) << "the FDSK is never read";
        // The failure left co on and 50 octets. Without this reset the check of the next case
        // would find those values even if its operation had never set them.
        tarvo_sp_set_co(sp, false);
        tarvo_sp_set_max_apdu_length(sp, 15);
    }
}

TEST_F(OemProductionPath, AFailingEndIsAWarningAndTheOperationStands)
{
    const EveryLogger& logs = captureLogs();
    // Refuses the third step alone: authorisation and reads succeed before it. The module logs a
    // request even when it refuses it, so the trace still closes with "end".
    oem->addOemSwitch({OemFault::AuthorizeRefused, OemProduction::End});
    Buffers buffers;
    mc_t record = buffers.record();
    EXPECT_EQ(mc_read_config(&record), TARVO_OK);
    EXPECT_EQ(oem->oemTrace(), kReadAll);
    EXPECT_EQ(buffers.item(4), (Bytes{0x00, 0xC5}));
    const auto texts = logs.texts();
    // The sub-command in the text, 3, is the end; the authorisation is 2 in the texts of the other
    // tests.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("The OEM authorisation of 1.1.96 was not ended: Exception: Authorize CMD (3) returnes with ") !=
               std::string::npos;
    }));
}

TEST_F(OemProductionPath, TheOemKeyWrite)
{
    // Without a key only the authorisation, still ended.
    EXPECT_EQ(mc_write_auth_key_oem_prod(nullptr), TARVO_OK);
    EXPECT_EQ(oem->oemTrace(), (Trace{"version", "authorize", "end"}));
    EXPECT_EQ(oem->oemKey(), SimulatedOemModule::DefaultOemKey);
    EXPECT_EQ(settings(), "co off apdu 15");

    // The module takes the new key; the stored one stays, so the next authorisation is refused.
    oem->withModule([](SimulatedModule::Module& m) { m.log.clear(); });
    EXPECT_EQ(mc_write_auth_key_oem_prod(kNewOemKey.data()), TARVO_OK);
    EXPECT_EQ(oem->oemTrace(), (Trace{"version", "authorize", "set key", "end"}));
    // Index 0 is the authorisation, 1 the new key and 2 the end. The command is 0x00, the
    // sub-command and the 16 octets of the key, 18 in all.
    EXPECT_EQ(oem->authorizeCommands()[1], concat({{0x00, OemProduction::SetKey}, kNewOemKey}));
    EXPECT_EQ(oem->oemKey(), kNewOemKey);
    EXPECT_TRUE(allEnded(*oem));
    EXPECT_EQ(mc_write_auth_key_oem_prod(nullptr), TARVO_ERROR_LIBRARY);
    EXPECT_NE(errorText(TARVO_ERROR_LIBRARY).find("Authorize CMD (2) returnes with "), std::string::npos);

    // A module below version 0x0800 is refused before anything is sent to it.
    const auto old = addOemModule(0x11A0, 0x07FF);
    mc_set_ind_addr(0x11A0);
    EXPECT_EQ(mc_write_auth_key_oem_prod(kNewOemKey.data()), TARVO_ERROR_LIBRARY);
    EXPECT_EQ(errorText(TARVO_ERROR_LIBRARY), "Exception: Device doen't support OEM production properties");
    // The version read is what leads to the refusal; no authorisation follows it, so there is none
    // to end.
    EXPECT_EQ(old->oemTrace(), Trace{"version"});
    EXPECT_EQ(settings(), "co on apdu 50");
}

TEST_F(OemProductionPath, TheSupportQuestionAnswersFalseForEveryFailure)
{
    ErrorCallbackRecorder errors;
    // The function returns a bool and cannot say why it answered false. The reason reaches the
    // caller through the error callback, which is what the recorder checks in each step.
    mc_remove_sp();
    EXPECT_FALSE(mc_is_oem_prod_supported());
    EXPECT_EQ(errors.take(), std::vector<int32_t>{8});

    mc_set_sp(sp);
    // Added with 0x0B00, this module fails the identification, so the question ends before a
    // version is requested.
    const auto other = addModule(0x11B0, 0x0B00);
    mc_set_ind_addr(0x11B0);
    EXPECT_FALSE(mc_is_oem_prod_supported());
    EXPECT_EQ(errors.take(), std::vector<int32_t>{TARVO_ERROR_LIBRARY});
    EXPECT_EQ(errorText(TARVO_ERROR_LIBRARY), "Exception: \nDevice is not a KNX VEXO Module Q-1, Q-2 or Q-3");
    EXPECT_EQ(other->requests(SimulatedModule::PropertyExtValueRead), 0u);

    // A version that cannot be read is no failure of the question; the service port has
    // recorded its own.
    mc_set_ind_addr(kOem);
    oem->addOemSwitch({OemFault::VersionRefused});
    EXPECT_FALSE(mc_is_oem_prod_supported());
    EXPECT_EQ(errors.take().size(), 1u);
}

TEST_F(OemProductionPath, WithoutAStoredOemKeyTheAuthorisationCarriesNoKey)
{
    mc_clear_auth_key_oem_prod();
    // All pointers are null, so no item is asked for and the failure can only come from the
    // authorisation.
    mc_t none{};
    EXPECT_EQ(mc_read_config(&none), TARVO_ERROR_LIBRARY);
    // An assertion rather than an expectation, because the next line indexes the list.
    ASSERT_EQ(oem->authorizeCommands().size(), 1u);
    EXPECT_EQ(oem->authorizeCommands()[0], (Bytes{0x00, OemProduction::Authorize}));

    // With the key and no item asked for: the authorisation and its end only.
    mc_set_auth_key_oem_prod(SimulatedOemModule::DefaultOemKey.data());
    oem->withModule([](SimulatedModule::Module& m) { m.log.clear(); });
    EXPECT_EQ(mc_read_config(&none), TARVO_OK);
    EXPECT_EQ(oem->oemTrace(), (Trace{"version", "authorize", "end"}));
    // Index 0 again, because the commands are taken from the log that was cleared above.
    EXPECT_EQ(oem->authorizeCommands()[0], concat({{0x00, OemProduction::Authorize}, SimulatedOemModule::DefaultOemKey}));
}

TEST_F(OemProductionPath, NoOemKeyOrFdskInAnyLogLineOrDecodedForm)
{
    // The forms are built before the capture starts and cover both OEM keys and the FDSK, each
    // whole and as its first and last six octets.
    std::vector<std::string> forms = {EveryLogger::formOf(SimulatedOemModule::DefaultOemKey),
                                      EveryLogger::formOf(kNewOemKey)};
    NewData data;
    forms.push_back(EveryLogger::formOf(Bytes(data.fdsk.begin(), data.fdsk.end())));
    // Parts of them too: a dump cut into lines, or half masked.
    for (const Bytes& key : {SimulatedOemModule::DefaultOemKey, kNewOemKey, Bytes(data.fdsk.begin(), data.fdsk.end())})
    {
        forms.push_back(EveryLogger::formOf(Bytes(key.begin(), key.begin() + 6)));
        forms.push_back(EveryLogger::formOf(Bytes(key.end() - 6, key.end())));
    }

    const EveryLogger& logs = captureLogs();
    // Three operations follow, and the stored key is changed after each key write to match the
    // module, or the next authorisation would be refused. The first sends the new key and the
    // FDSK, the second puts the default key back, and the third sends the FDSK and is refused, so
    // that the error path is searched as well.
    ASSERT_EQ(mc_write_config_oem_prod(data.record(), kNewOemKey.data()), TARVO_OK);
    mc_set_auth_key_oem_prod(kNewOemKey.data());
    ASSERT_EQ(mc_write_auth_key_oem_prod(SimulatedOemModule::DefaultOemKey.data()), TARVO_OK);
    mc_set_auth_key_oem_prod(SimulatedOemModule::DefaultOemKey.data());
    oem->addOemSwitch({OemFault::ItemRefused, 1});
    EXPECT_EQ(mc_write_fdsk(data.fdsk.data()), TARVO_ERROR_LIBRARY);

    std::vector<std::string> texts = logs.texts();
    ASSERT_FALSE(texts.empty()) << "every logger at trace";
    texts.push_back(errorText(TARVO_ERROR_LIBRARY));
    unsigned int keyCommands = 0;
    for (const Bytes& telegram : port->bus.sent())
    {
        const std::string text = decodedText(telegram);
        // Authorise commands with a key and the FDSK item write: APCI, object type, instance and
        // property id, then 0x00, the sub-command or 0x00, the item number.
        const std::size_t apdu = apduOffset(telegram);
        // Gives 0 past the end of the telegram, so short ones can be tested with the same
        // conditions.
        const auto at = [&](std::size_t octet) { return telegram.size() > apdu + octet ? telegram[apdu + octet] : 0; };
        // The APCI is 10 bits: the low two of the first octet and all of the second. The property
        // id is 12 bits: the low four of octet 5 and all of octet 6.
        const bool command = ((at(0) & 0x03) << 8 | at(1)) == SimulatedModule::FunctionPropertyExtCommand;
        const unsigned int property = (at(5) & 0x0Fu) << 8 | at(6);
        // The sub-command is octet 8 and a key starts at octet 9. An end, or an authorisation
        // without a key, stops at octet 8 and is not counted.
        const bool withKey = property == OemProduction::AuthorizeProperty && telegram.size() > apdu + 9;
        const bool fdskItem = property == OemProduction::ItemProperty && at(9) == 1;
        if (command && (withKey || fdskItem))
        {
            ++keyCommands;
            EXPECT_NE(text.find("********"), std::string::npos) << text;
        }
        // The decoded text of every telegram is searched, not just of those counted as carrying a
        // key.
        texts.push_back(text);
    }
    // The count guards the loop itself: if the conditions above matched nothing, the check for the
    // mask would never run and the test would pass without having looked.
    EXPECT_EQ(keyCommands, 7u) << "three authorisations with a key, two new keys, two FDSK writes";
    expectNoForm(texts, forms);
}

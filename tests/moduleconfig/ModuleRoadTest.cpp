/*
 * Takes the configuration calls through complete runs against a simulated module: identify,
 * authorise, write or read the items, write the FDSK and the key, and lock the FDSK. A run is
 * judged by its result code, the requests in the module's log, the caller's buffers, and the
 * connection mode and APDU length left on the service port. A table of faults breaks the run at
 * one step after another and checks that the first failure ends it with its own code. The last
 * test collects log lines, error texts and decoded telegrams and searches them for the keys used.
 */
#include "ModuleFixture.h"

#include "support/ErrorCallbackRecorder.h"
#include "support/EveryLogger.h"
#include "support/KeyText.h"

#include <array>
#include <functional>
#include <set>

using namespace tarvo::test;
using tarvo::moduleconfig::ModuleIdentity;
using Feature = SimulatedModule::Feature;
using Switch = SimulatedModule::Switch;

namespace {

using ModuleRoad = ModuleFixture;

// Distinctive keys, read as a host reads them.
const std::uint32_t kAuthKey = KeyText::authorisationKey("5EC12E7A");
// The module keeps a key with its most significant octet first, which is the order the tests
// compare after a key write.
const std::uint32_t kNewKey = KeyText::authorisationKey("7B3D9A61");
const Bytes kFdsk = KeyText::octets("C35A9E1147D2B60F8813E4A97C2D5B31", MC_FDSK_LENGTH);
const Bytes kLock = KeyText::octets("9D04E7B2A51C3F6880D9E2174BA6C53E", MC_FDSK_LOCK_LENGTH);

constexpr std::uint8_t kUntouchedItem = 0xEE;

/// The caller's buffers of every item, all kUntouchedItem.
struct Items
{
    // The fill value makes an unwritten buffer recognisable. It must differ from what the
    // simulated module returns, or a filled buffer would look untouched.
    Bytes manufacturerId = Bytes(MC_MANUFACTURER_ID_LENGTH, kUntouchedItem);
    Bytes manufacturerData = Bytes(MC_MANUFACTURER_DATA_LENGTH, kUntouchedItem);
    Bytes orderInfo = Bytes(MC_ORDER_INFO_LENGTH, kUntouchedItem);
    Bytes hardwareType = Bytes(MC_HARDWARE_TYPE_LENGTH, kUntouchedItem);
    Bytes serialNumber = Bytes(MC_SERIAL_NUMBER_LENGTH, kUntouchedItem);
    Bytes fdsk = Bytes(MC_FDSK_LENGTH, kUntouchedItem);

    // The record holds bare pointers into these vectors. It is valid only while this object lives
    // and its vectors are not resized or replaced.
    mc_t record(bool withFdsk = true)
    {
        return mc_t{manufacturerId.data(), manufacturerData.data(), orderInfo.data(), hardwareType.data(),
                    serialNumber.data(), withFdsk ? fdsk.data() : nullptr};
    }
    // The position in this list is the buffer number used by Fault::filled, from 0 for the
    // manufacturer ID to 5 for the FDSK. Changing the order means changing the fault table too.
    std::vector<Bytes> all() const
    {
        return {manufacturerId, manufacturerData, orderInfo, hardwareType, serialNumber, fdsk};
    }
};

// The calls take pointers without lengths, so each value here must have the full length of its MC_
// constant: the assignments replace the prepared buffers together with their size.
Items newItems()
{
    Items items;
    items.manufacturerId = {0x00, 0xC6};
    items.manufacturerData = {0x01, 0x02, 0x03, 0x04};
    items.orderInfo = {'Q', '3', '-', 'I', 'P', '-', '2', '0', '2', '6'};
    items.hardwareType = {0x00, 0x00, 0x03, 0x02, 0x00, 0x01};
    items.serialNumber = {0x00, 0xC6, 0x10, 0x20, 0x30, 0x40};
    items.fdsk = kFdsk;
    return items;
}

const std::vector<std::string> kIdentification = {"descriptor", "read 240/1", "read 240/2"};

// The first list is taken by value and extended, so the shared constants passed in stay unchanged.
std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

} // namespace

TEST_F(ModuleRoad, AuthoriseWriteEverythingReadItBackAndLock)
{
    module->setKey(1, kAuthKey);
    mc_set_auth_key(kAuthKey);
    Items written = newItems();
    ASSERT_EQ(mc_write_config(written.record(), &kNewKey), TARVO_OK);
    // The order is part of the expectation. Support for security is asked for before the first
    // item is written, and the key comes last, at the level 1 that the authorisation granted.
    EXPECT_EQ(labels(), joined(kIdentification, {"authorize", "security description", "write 12", "write 19",
                                                  "write 15", "write 78", "write 11", "fdsk command 2", "key 1"}));
    EXPECT_EQ(settings(), "co off apdu 15") << "both restored";
    EXPECT_EQ(module->item(12), written.manufacturerId);
    EXPECT_EQ(module->item(19), written.manufacturerData);
    EXPECT_EQ(module->item(15), written.orderInfo);
    EXPECT_EQ(module->item(78), written.hardwareType);
    EXPECT_EQ(module->item(11), written.serialNumber);
    EXPECT_EQ(module->withModule([](SimulatedModule::Module& m) { return m.fdsk; }), kFdsk);
    EXPECT_EQ(module->withState([](SimulatedModule::State& s) { return s.keys[1]; }),
              (std::array<std::uint8_t, 4>{0x7B, 0x3D, 0x9A, 0x61}));

    // Read back: reads send no authorisation and never touch the FDSK buffer.
    clearLog();
    Items read;
    // The record offers an FDSK buffer as well. A read has to leave it alone, which is checked
    // below against the fill value.
    mc_t record = read.record();
    ASSERT_EQ(mc_read_config(&record), TARVO_OK);
    EXPECT_EQ(labels(), joined(kIdentification, {"read 12", "read 19", "read 15", "read 78", "read 11"}));
    EXPECT_EQ(read.manufacturerId, written.manufacturerId);
    EXPECT_EQ(read.manufacturerData, written.manufacturerData);
    EXPECT_EQ(read.orderInfo, written.orderInfo);
    EXPECT_EQ(read.hardwareType, written.hardwareType);
    EXPECT_EQ(read.serialNumber, written.serialNumber);
    EXPECT_EQ(read.fdsk, Bytes(MC_FDSK_LENGTH, kUntouchedItem));
    EXPECT_EQ(settings(), "co off apdu 50") << "the flag restored, the length kept";

    // The new key authorises from now on; lock the FDSK and read the lock.
    mc_set_auth_key(kNewKey);
    // The read before this left the length at 50. Setting 15 again makes the settings checks that
    // follow meaningful.
    tarvo_sp_set_max_apdu_length(sp, 15);
    // Preset to the opposite of what the first read must deliver, so a call that wrote nothing
    // would fail the check. The second read in turn has to change false to true.
    bool locked = true;
    clearLog();
    ASSERT_EQ(mc_read_fdsk_lock(&locked), TARVO_OK);
    EXPECT_FALSE(locked);
    EXPECT_EQ(settings(), "co on apdu 15") << "left connection-oriented";
    // The lock read left the port connection-oriented. Without this reset the next check could not
    // show that the lock command restores the mode it found.
    tarvo_sp_set_co(sp, false);
    ASSERT_EQ(mc_lock_fdsk(kLock.data()), TARVO_OK);
    EXPECT_EQ(settings(), "co off apdu 15") << "both restored";
    ASSERT_EQ(mc_read_fdsk_lock(&locked), TARVO_OK);
    EXPECT_TRUE(locked);
    EXPECT_EQ(labels(), (std::vector<std::string>{"authorize", "fdsk state", "authorize", "fdsk command 1", "authorize",
                                                  "fdsk state"}))
        << "the lock operations identify nothing";
    EXPECT_EQ(module->withModule([](SimulatedModule::Module& m) { return m.lockOctets; }), kLock);
}

TEST_F(ModuleRoad, SingleItemsAndRecordsWriteNoKeyUnlessGivenOne)
{
    const Items items = newItems();
    module->setKey(1, kAuthKey);
    mc_set_auth_key(kAuthKey);
    ASSERT_EQ(mc_write_manufacturer_id(items.manufacturerId.data()), TARVO_OK);
    ASSERT_EQ(mc_write_fdsk(kFdsk.data()), TARVO_OK);
    // A record of null pointers asks for no item, and a null key pointer for no key write. The
    // call still identifies the module and authorises.
    mc_t none{};
    ASSERT_EQ(mc_write_config(none, nullptr), TARVO_OK);
    // Three calls in a row, each with its own identification and authorisation. Only the FDSK
    // write asks for the security description; writing the manufacturer ID does not.
    EXPECT_EQ(labels(), joined(joined(joined(kIdentification, {"authorize", "write 12"}), kIdentification),
                               joined({"authorize", "security description", "fdsk command 2"},
                                      joined(kIdentification, {"authorize"}))));

    // Without an authorisation key nothing is authorised.
    mc_clear_auth_key();
    clearLog();
    Bytes serial(MC_SERIAL_NUMBER_LENGTH, kUntouchedItem);
    ASSERT_EQ(mc_read_serial_number(serial.data()), TARVO_OK);
    EXPECT_EQ(serial, module->item(11));
    ASSERT_EQ(mc_write_order_info(items.orderInfo.data()), TARVO_OK);
    EXPECT_EQ(labels(), joined(joined(kIdentification, {"read 11"}), joined(kIdentification, {"write 15"})));
    ASSERT_EQ(mc_read_order_info(nullptr), TARVO_OK) << "the frame alone";
}

TEST_F(ModuleRoad, TheKeyWriteUsesTheLevelTheAuthorisationGranted)
{
    // Levels 0 and 1 get different keys, so the key used shows which level is granted. Authorising
    // with the key of level 0 must replace that key and produce "key 0", not "key 1".
    module->setKey(0, 0x11111111);
    module->setKey(1, kAuthKey);
    mc_set_auth_key(0x11111111);
    ASSERT_EQ(mc_write_auth_key(kNewKey), TARVO_OK);
    EXPECT_EQ(labels(), joined(kIdentification, {"authorize", "key 0"}));
    EXPECT_EQ(module->withState([](SimulatedModule::State& s) { return s.keys[0]; }),
              (std::array<std::uint8_t, 4>{0x7B, 0x3D, 0x9A, 0x61}));
    EXPECT_EQ(settings(), "co on apdu 15") << "left connection-oriented, the length untouched";

    // Without a key the write goes at level 255, which the module refuses: that is the result.
    mc_clear_auth_key();
    clearLog();
    // Created after the successful write, so it holds the codes of the refused one only.
    ErrorCallbackRecorder errors;
    EXPECT_EQ(mc_write_auth_key(kNewKey), 8206);
    EXPECT_EQ(errors.take(), std::vector<int32_t>{8206}) << "recorded once";
    EXPECT_EQ(labels(), joined(kIdentification, {"key 255"}));
}

namespace {

/// One failure on the road: what the module does, the call, and what comes of it.
struct Fault
{
    const char* name;
    std::function<void(SimulatedModule&)> script;
    std::function<int(Items&)> call;
    int code;
    // Null means that the text is not compared, only the code.
    const char* text;
    /// The requests after the identification.
    std::vector<std::string> requests;
    /// The caller's buffers that the call filled (the others stay kUntouchedItem).
    std::set<std::size_t> filled;
    // In the form settings() returns, measured from the start of each row: connection-oriented off
    // and a length of 15.
    const char* settings;
    // Decides whether kIdentification is put in front of the requests. It is false for the lock
    // calls, which identify nothing, and for rows that disturb the identification itself and so
    // list their requests in full.
    bool identifies = true;
    // Selects the test that runs the row: true for modules that stay silent until the time-out.
    bool slow = false;
};

int writeAll(Items& items)
{
    Items source = newItems();
    // The buffers are filled before the record is taken, because assigning to a vector may move
    // its storage and leave older pointers dangling.
    items = source;
    return mc_write_config(items.record(), &kNewKey);
}

int readAll(Items& items)
{
    mc_t record = items.record();
    return mc_read_config(&record);
}

/// The lock read of an unlocked module into a variable preset to true, which must stay so.
int readLockUnwritten(Items&)
{
    bool locked = true;
    const int code = mc_read_fdsk_lock(&locked);
    EXPECT_TRUE(locked) << "the lock state unwritten";
    return code;
}

} // namespace

namespace {

/// The failures on the road; a silent module is waited for as long as connected data allows
/// (several seconds), so those rows are slow.
std::vector<Fault> roadFaults()
{
    const std::vector<std::string> kAllItems = {"write 12", "write 19", "write 15", "write 78", "write 11"};
    // writeAll fills all six buffers before it calls the library, so its rows list every buffer
    // however early the write fails.
    const std::set<std::size_t> kWrittenBuffers = {0, 1, 2, 3, 4, 5};
    // For reads, requests and filled buffers can differ. A serial number of 4 octets is noticed
    // after all five items were requested, leaving buffers 0 to 3 filled; an order information of
    // 11 octets stops the read at the third request, with 0 and 1 filled. A switch with a property
    // number as its last argument affects that property only, so the items before it still
    // succeed.
    return {
        {"an item write refused", [](SimulatedModule& m) { m.setSwitch(Feature::ItemWrite, Switch::refused(19)); },
         writeAll, 8206, "Negative Response", {"authorize", "security description", "write 12", "write 19"},
         kWrittenBuffers, "co on apdu 50"},
        {"an item write answered with other data",
         [](SimulatedModule& m) { m.setSwitch(Feature::ItemWrite, Switch{Switch::Kind::Length, 1, 12}); }, writeAll,
         8198, nullptr, {"authorize", "security description", "write 12"}, kWrittenBuffers, "co on apdu 50"},
        {"the FDSK command refused", [](SimulatedModule& m) { m.setSwitch(Feature::FdskWrite, Switch::refused()); },
         writeAll, 8206, nullptr,
         joined(joined({"authorize", "security description"}, kAllItems), {"fdsk command 2"}), kWrittenBuffers,
         "co on apdu 50"},
        {"the key write refused", [](SimulatedModule& m) { m.setSwitch(Feature::KeyWrite, Switch::refused()); },
         writeAll, 8206, nullptr,
         joined(joined({"authorize", "security description"}, kAllItems), {"fdsk command 2", "key 1"}),
         kWrittenBuffers, "co on apdu 50"},
        {"authorisation at level 2",
         [](SimulatedModule& m) {
             // The reset before each row stores the same key at level 1. It has to go first,
             // otherwise the module could grant level 1 and the write would succeed.
             m.withState([](SimulatedModule::State& s) { s.keys.clear(); });
             m.setKey(2, kAuthKey);
         },
         writeAll, TARVO_ERROR_LIBRARY,
         "Exception: Maybe wrong access key. Access level 1 (device manufacturer) is needed. (got: 2)", {"authorize"},
         kWrittenBuffers, "co on apdu 50"},
        {"authorisation silent: the time-out, not a wrong key",
         [](SimulatedModule& m) { m.setSwitch(Feature::Authorize, Switch{Switch::Kind::Silent}); }, writeAll, 8196,
         "No response from device", {"authorize"}, kWrittenBuffers, "co on apdu 50", true, true},
        {"the lock command without authorisation",
         [](SimulatedModule& m) { m.setSwitch(Feature::Authorize, Switch::refused()); },
         [](Items&) { return mc_lock_fdsk(kLock.data()); }, TARVO_ERROR_LIBRARY, nullptr, {"authorize"}, {},
         "co on apdu 50", false},
        {"the lock command refused", [](SimulatedModule& m) { m.setSwitch(Feature::LockWrite, Switch::refused()); },
         [](Items&) { return mc_lock_fdsk(kLock.data()); }, 8206, nullptr, {"authorize", "fdsk command 1"}, {},
         "co on apdu 50", false},
        {"the lock read silent",
         [](SimulatedModule& m) { m.setSwitch(Feature::LockRead, Switch{Switch::Kind::Silent}); }, readLockUnwritten,
         8196, nullptr, {"authorize", "fdsk state"}, {}, "co on apdu 15", false, true},
        {"the identification property silent, the signature right",
         [](SimulatedModule& m) { m.setSwitch(Feature::Identification, Switch{Switch::Kind::Silent}); }, readAll, 0,
         nullptr, {"descriptor", "read 240/1", "memory", "read 12", "read 19", "read 15", "read 78", "read 11"},
         {0, 1, 2, 3, 4}, "co off apdu 50", false, true},
        {"the identification property and the signature silent: the time-out, not another device",
         [](SimulatedModule& m) {
             // Both are silenced because silence on the property alone still leads to the memory
             // read, which could identify the module.
             m.setSwitch(Feature::Identification, Switch{Switch::Kind::Silent});
             m.setSwitch(Feature::Signature, Switch{Switch::Kind::Silent});
         },
         readAll, 8196, "No response from device", {"descriptor", "read 240/1", "memory"}, {}, "co on apdu 50", false,
         true},
        {"the signature silent after a refused property: the time-out, not another device",
         [](SimulatedModule& m) {
             // The property is refused at once and only the signature times out. The time-out must
             // be reported, since silence does not prove that the device is something else.
             m.setSwitch(Feature::Identification, Switch::refused());
             m.setSwitch(Feature::Signature, Switch{Switch::Kind::Silent});
         },
         readAll, 8196, "No response from device", {"descriptor", "read 240/1", "memory"}, {}, "co on apdu 50", false,
         true},
        {"the lock read in 2 octets",
         [](SimulatedModule& m) { m.setSwitch(Feature::LockRead, Switch{Switch::Kind::Length, 2}); },
         readLockUnwritten, TARVO_ERROR_LIBRARY, "Exception: Invalid response data length", {"authorize", "fdsk state"},
         {}, "co on apdu 15", false},
        {"the lock read in 4 octets",
         [](SimulatedModule& m) { m.setSwitch(Feature::LockRead, Switch{Switch::Kind::Length, 4}); },
         readLockUnwritten, TARVO_ERROR_BUFFER_TOO_SMALL, nullptr, {"authorize", "fdsk state"}, {}, "co on apdu 15",
         false},
        {"the serial number in 4 octets",
         [](SimulatedModule& m) { m.setSwitch(Feature::ItemRead, Switch{Switch::Kind::Length, 4, 11}); }, readAll,
         TARVO_ERROR_DATA_FORMAT, "Bad data format: The serial number is 4 octets long, expected 6",
         {"read 12", "read 19", "read 15", "read 78", "read 11"}, {0, 1, 2, 3}, "co on apdu 50"},
        {"the order information in 11 octets",
         [](SimulatedModule& m) { m.setSwitch(Feature::ItemRead, Switch{Switch::Kind::Length, 11, 15}); }, readAll,
         TARVO_ERROR_BUFFER_TOO_SMALL,
         "tarvoAccess exception: The specified buffer is too small to hold the data",
         {"read 12", "read 19", "read 15"}, {0, 1}, "co on apdu 50"},
        {"an item read refused", [](SimulatedModule& m) { m.setSwitch(Feature::ItemRead, Switch::refused(12)); },
         readAll, 8206, nullptr, {"read 12"}, {}, "co on apdu 50"},
    };
}

} // namespace

/// Runs the rows of the fault table that are slow, or those that are not.
class ModuleRoadFaults : public ModuleFixture
{
protected:
    void run(bool slow)
    {
        // The table is built anew for each run and, bound to the loop, lives until the last row is
        // done.
        for (const Fault& f : roadFaults())
        {
            if (f.slow == slow)
                check(f);
        }
    }

    // Runs one row on the fixture's module, which the rows share. Switches, key and port settings
    // are therefore put back first, and only then may the script change them; the log is cleared
    // last so that it holds the call's requests alone.
    void check(const Fault& f)
    {
        SCOPED_TRACE(f.name);
        module->clearSwitches();
        module->setKey(1, kAuthKey);
        mc_set_auth_key(kAuthKey);
        tarvo_sp_set_co(sp, false);
        tarvo_sp_set_max_apdu_length(sp, 15);
        f.script(*module);
        clearLog();
        ErrorCallbackRecorder errors;

        Items items;
        // A copy with the fill value still in place, to compare with after the call.
        const Items before = items;
        EXPECT_EQ(f.call(items), f.code);
        if (f.text != nullptr)
        {
            EXPECT_EQ(errorText(f.code), f.text);
        }
        const std::vector<int32_t> recorded = errors.take();
        if (f.code != TARVO_OK)
        {
            // back() on an empty vector is undefined, so this has to stop the row. It returns from
            // check only, and run goes on with the next row.
            ASSERT_FALSE(recorded.empty());
            // Other codes may be recorded on the way, for example by a read that has a fallback,
            // but the code returned must be the last and occur once.
            EXPECT_EQ(recorded.back(), f.code);
            EXPECT_EQ(std::count(recorded.begin(), recorded.end(), f.code), 1) << "the failure recorded once";
        }
        EXPECT_EQ(labels(), f.identifies ? joined(kIdentification, f.requests) : f.requests);
        // A write's buffers hold what it sent, a read's what it copied.
        const std::vector<Bytes> now = items.all();
        const std::vector<Bytes> untouched = before.all();
        // Both sides are truth values: a buffer equal to its fill must be one not listed as
        // filled, and a changed one must be listed. This catches missing writes as well as
        // unexpected ones.
        for (std::size_t i = 0; i < now.size(); ++i)
            EXPECT_EQ(now[i] == untouched[i], f.filled.count(i) == 0) << "buffer " << i;
        EXPECT_EQ(settings(), f.settings) << "settings after the call";
    }
};

TEST_F(ModuleRoadFaults, TheFirstFailureEndsTheOperationWithItsCode)
{
    run(false);
}

TEST_F(ModuleRoadFaults, SilenceEndsItAfterTheWaitSlow)
{
    run(true);
}

TEST_F(ModuleRoad, AnFdskNeedsASecureModule)
{
    struct Variant
    {
        const char* name;
        std::uint16_t type;
        bool secure;
        std::vector<std::string> requests;
    };
    // The two refusals come at different points. For the Q2 the type alone decides, even with
    // secure set to true, so no security description is requested; the Q3 is asked and turns out
    // to have none.
    const std::vector<Variant> variants = {
        {"a module type without KNX Secure", ModuleIdentity::ModuleQ2, true, {"authorize"}},
        {"no security object", ModuleIdentity::ModuleQ3, false, {"authorize", "security description"}},
    };
    std::uint16_t address = 0x1160;
    for (const Variant& v : variants)
    {
        SCOPED_TRACE(v.name);
        const auto device = addModule(address, v.type, 0, SimulatedModule::Identity::Property, v.secure);
        device->setKey(1, kAuthKey);
        mc_set_auth_key(kAuthKey);
        mc_set_ind_addr(address++);
        // All items and a new key are supplied, so the log would show any write made before the
        // FDSK is found to be unsupported.
        Items items = newItems();
        EXPECT_EQ(mc_write_config(items.record(), &kNewKey), TARVO_ERROR_LIBRARY);
        EXPECT_EQ(errorText(TARVO_ERROR_LIBRARY), "Exception: FDSK is set but the device do not support security");
        EXPECT_EQ(labels(device->apduLog()), joined(kIdentification, v.requests)) << "nothing written";
    }
}

TEST_F(ModuleRoad, NoKeyShowsInAnyLogLineErrorTextOrDecodedTelegram)
{
    // Declared outside the block because the collected lines are searched after the logger capture
    // has ended.
    std::vector<std::string> texts;
    {
        EveryLogger logs;
        module->setKey(1, kAuthKey);
        mc_set_auth_key(kAuthKey);
        Items items = newItems();
        EXPECT_EQ(mc_write_config(items.record(), &kNewKey), TARVO_OK);
        // The write above replaced the module's key, so the following calls must authorise with
        // the new one.
        mc_set_auth_key(kNewKey);
        EXPECT_EQ(mc_lock_fdsk(kLock.data()), TARVO_OK);
        bool locked = false;
        EXPECT_EQ(mc_read_fdsk_lock(&locked), TARVO_OK);
        // Failures with keys in play: a refused FDSK command, a wrong key.
        module->setSwitch(Feature::FdskWrite, Switch::refused());
        EXPECT_EQ(mc_write_fdsk(kFdsk.data()), 8206);
        // The old key no longer matches, so this call ends at the authorisation and sends no FDSK
        // command.
        mc_set_auth_key(kAuthKey);
        EXPECT_EQ(mc_write_fdsk(kFdsk.data()), TARVO_ERROR_LIBRARY);
        // The service port and the access port end their workers before the capture ends.
        tarvo_sp_release(sp);
        tarvo_ap_release(ap);
        texts = logs.texts();
    }

    std::vector<std::string> forms = {EveryLogger::formOf(kFdsk), EveryLogger::formOf(kLock)};
    // A 32-bit key can be printed in several ways, so all the forms known to EveryLogger are
    // searched for.
    for (const std::uint32_t key : {kAuthKey, kNewKey})
        for (const std::string& form : EveryLogger::formsOf(key))
            forms.push_back(form);
    // Also an 8-digit piece of the 16-octet keys, as a line might cut them.
    forms.push_back(EveryLogger::formOf(Bytes(kFdsk.begin() + 4, kFdsk.begin() + 8)));
    forms.push_back(EveryLogger::formOf(Bytes(kLock.begin() + 8, kLock.begin() + 12)));

    ASSERT_FALSE(texts.empty()) << "every logger at trace";
    // The two codes with which the failing calls above ended; their texts are searched like the
    // log lines.
    for (const int code : {int{TARVO_ERROR_LIBRARY}, 8206})
        texts.push_back(errorText(code));

    // The telegrams as the frame decoder shows them.
    unsigned int fdskCommands = 0;
    // The bus record is still available although both ports were released above.
    for (const Bytes& telegram : port->bus.sent())
    {
        const std::string text = decodedText(telegram);
        const std::size_t apdu = apduOffset(telegram);
        // The size is tested before the two APCI octets are read, and the ten-bit value is formed
        // as the low two bits of the first octet followed by the second.
        const bool command = telegram.size() > apdu + 1 &&
                             ((telegram[apdu] & 0x03) << 8 | telegram[apdu + 1]) == SimulatedModule::FunctionPropertyExtCommand;
        if (command)
        {
            ++fdskCommands;
            // A telegram that carries key octets must show the mask. Finding it proves that the
            // decoder handled the content, where the absence of the key alone could also mean that
            // nothing was decoded.
            EXPECT_NE(text.find("********"), std::string::npos) << text;
        }
        texts.push_back(text);
    }
    // The FDSK write within the configuration, the refused one and the lock command make three.
    // The count also ensures that the mask check above really ran.
    EXPECT_EQ(fdskCommands, 3u) << "both FDSK writes and the lock command";

    expectNoForm(texts, forms);
}

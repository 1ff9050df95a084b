/*
 * Tests the BlueZ-backed Bluetooth model on a private system bus with a mock BlueZ. The model
 * loads the adapter and devices from the managed objects, follows PropertiesChanged and
 * ObjectManager signals, and tells a RecordingListener of changes. Each event carries its thread
 * name, so tests can tell the notify thread ("DBusNotify") from the dispatch thread
 * ("DBusClient"). Forger sends BlueZ-shaped signals from another connection to check that only the
 * owner of org.bluez is believed. Signals are handled on other threads, so tests poll with
 * WaitUntil. They often send one well-formed change last, so that seeing its effect proves the
 * earlier ones were handled.
 */
#include "Panel/Engine/VB05Common/Platform/VB05Bluetooth.h"

#include "tests/support/CaptureStderr.h"
#include "tests/support/DBusTestBus.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace
{
using namespace Vx::VB05;
using namespace std::chrono_literals;
using VxTest::CaptureStderr;
using VxTest::MockBluez;
using VxTest::PrivateSystemBus;
using VxTest::WaitUntil;
using String = Vx::StringT<char, unsigned short>;

// Interface names used with the mock to address properties of devices and the adapter.
constexpr char kDevice1[] = "org.bluez.Device1";
constexpr char kAdapter1[] = "org.bluez.Adapter1";
// kStranger is added with an empty name, to check that a nameless device is still listed.
constexpr char kSpeaker[] = "AA:BB:CC:DD:EE:01";
constexpr char kStranger[] = "AA:BB:CC:DD:EE:02";

// Returns the name of the calling thread, which for listener callbacks is the model's notify or
// dispatch thread. 16 bytes is the Linux limit for thread names, including the terminator.
std::string ThreadName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

std::string Text(const String& text)
{
    return text.GetCString();
}

// Records what the model tells it, with the thread, and whether a removed
// device was still listed at that moment.
class RecordingListener : public LIBluetoothListener
{
public:
    // mModel is not owned. The fixture's mModel keeps the model alive, and TearDown detaches the
    // listener before releasing it.
    explicit RecordingListener(LIBluetooth* model) : mModel(model) {}

    void OnAdapterChanged() override { Add("adapter changed"); }
    void OnDeviceChanged(Vx::RCPtr<LIBluetoothDevice> device) override { Add("changed " + Text(device->GetAddress())); }
    void OnDeviceAdded(Vx::RCPtr<LIBluetoothDevice> device) override { Add("added " + Text(device->GetAddress())); }
    // Checks, while the callback runs, whether the model still lists the removed device, comparing
    // by object identity rather than by address.
    void OnDeviceRemoved(Vx::RCPtr<LIBluetoothDevice> device) override
    {
        bool listed = false;
        for (const auto& each : mModel->GetDevices())
            listed = listed || each.Get() == device.Get();
        Add("removed " + Text(device->GetAddress()) + (listed ? " while listed" : " after leaving"));
    }

    // Returns a copy taken under the lock, so callers can iterate while callbacks on other threads
    // keep appending.
    std::vector<std::string> Events()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mEvents;
    }
    bool Has(const std::string& event)
    {
        for (const std::string& each : Events())
        {
            if (each == event)
                return true;
        }
        return false;
    }

private:
    // Every event is stored as "<what> on <thread>", e.g. "added AA:BB:CC:DD:EE:01 on DBusClient".
    void Add(const std::string& what)
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mEvents.push_back(what + " on " + ThreadName());
    }

    LIBluetooth* mModel;
    std::mutex mMutex;
    std::vector<std::string> mEvents;
};

// Counts the non-overlapping regex matches in the text. Patterns are regexes, so a literal "?"
// must be escaped, as the AgentManager check does.
int CountMatches(const std::string& text, const std::string& pattern)
{
    const std::regex expression(pattern);
    return static_cast<int>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), expression), std::sregex_iterator()));
}

// A property dictionary of texts and flags, as BlueZ sends them (a{sv}).
using ForgedProperties = std::vector<std::pair<std::string, std::variant<bool, std::string>>>;

// Builds an a{sv} dictionary: each entry is a string key and a variant holding either a boolean
// ("b") or a string ("s"). Containers are closed innermost first: the variant, then the entry,
// then the array.
void AppendProperties(DBusMessageIter* arguments, const ForgedProperties& properties)
{
    DBusMessageIter dictionary;
    dbus_message_iter_open_container(arguments, DBUS_TYPE_ARRAY, "{sv}", &dictionary);
    for (const auto& [name, value] : properties)
    {
        DBusMessageIter entry;
        DBusMessageIter variant;
        const char* key = name.c_str();
        dbus_message_iter_open_container(&dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        if (const bool* flag = std::get_if<bool>(&value))
        {
            // D-Bus booleans are appended as dbus_bool_t, not as a C++ bool.
            const dbus_bool_t word = *flag ? TRUE : FALSE;
            dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &word);
        }
        else
        {
            // The pointer stays valid because the variant in properties outlives the append.
            const char* text = std::get<std::string>(value).c_str();
            dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &text);
        }
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&dictionary, &entry);
    }
    dbus_message_iter_close_container(arguments, &dictionary);
}

// Appends an array of strings ("as"), as used for invalidated property names and removed interface
// lists; an empty vector gives an empty array.
void AppendTexts(DBusMessageIter* arguments, const std::vector<std::string>& texts)
{
    DBusMessageIter array;
    dbus_message_iter_open_container(arguments, DBUS_TYPE_ARRAY, "s", &array);
    for (const std::string& each : texts)
    {
        const char* text = each.c_str();
        dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &text);
    }
    dbus_message_iter_close_container(arguments, &array);
}

// A local process that is not BlueZ and sends what BlueZ would, to everyone
// and to each connection by its name (which reaches a connection whatever its
// match rules say).
class Forger
{
public:
    bool IsConnected() const { return mPeer.IsConnected(); }

    // Every unique name on the bus but the forger's and BlueZ's.
    void FindTargets()
    {
        const std::string bluez = Ask("GetNameOwner", "org.bluez");
        DBusMessage* call =
            dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "ListNames");
        std::string error;
        const VxTest::MessageRef reply = mPeer.Call(call, error);
        dbus_message_unref(call);
        // The list is reset first, so calling again does not add duplicate targets.
        mTargets = {""};
        DBusMessageIter reader;
        DBusMessageIter names;
        if (!reply || !dbus_message_iter_init(reply.Get(), &reader))
            return;
        dbus_message_iter_recurse(&reader, &names);
        for (; dbus_message_iter_get_arg_type(&names) == DBUS_TYPE_STRING; dbus_message_iter_next(&names))
        {
            const char* name = nullptr;
            dbus_message_iter_get_basic(&names, &name);
            // Only unique connection names (":...") are targets; well-known names and the two
            // excluded owners are skipped.
            if (name[0] == ':' && name != mPeer.GetUniqueName() && name != bluez)
                mTargets.emplace_back(name);
        }
        mBluezOwner = bluez;
    }

    // The bus's own signal, as if BlueZ had moved to the forger.
    void ClaimBluez()
    {
        // The NameOwnerChanged arguments are the name, its old owner and its new owner; here the
        // old owner is BlueZ's connection and the new one is the forger's.
        const std::string forger = mPeer.GetUniqueName();
        Send(DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameOwnerChanged", [&](DBusMessageIter* arguments) {
            for (const std::string& text : {std::string("org.bluez"), mBluezOwner, forger})
            {
                const char* each = text.c_str();
                dbus_message_iter_append_basic(arguments, DBUS_TYPE_STRING, &each);
            }
        });
    }

    void PropertiesChanged(const std::string& path, const char* interface, const ForgedProperties& changed,
                           const std::vector<std::string>& invalidated)
    {
        Send(path, "org.freedesktop.DBus.Properties", "PropertiesChanged", [&](DBusMessageIter* arguments) {
            dbus_message_iter_append_basic(arguments, DBUS_TYPE_STRING, &interface);
            AppendProperties(arguments, changed);
            AppendTexts(arguments, invalidated);
        });
    }

    void InterfacesAdded(const std::string& path, const char* interface, const ForgedProperties& properties)
    {
        // Sent from "/" with an a{sa{sv}} that holds one interface with its properties.
        Send("/", "org.freedesktop.DBus.ObjectManager", "InterfacesAdded", [&](DBusMessageIter* arguments) {
            const char* objectPath = path.c_str();
            dbus_message_iter_append_basic(arguments, DBUS_TYPE_OBJECT_PATH, &objectPath);
            DBusMessageIter interfaces;
            DBusMessageIter entry;
            dbus_message_iter_open_container(arguments, DBUS_TYPE_ARRAY, "{sa{sv}}", &interfaces);
            dbus_message_iter_open_container(&interfaces, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &interface);
            AppendProperties(&entry, properties);
            dbus_message_iter_close_container(&interfaces, &entry);
            dbus_message_iter_close_container(arguments, &interfaces);
        });
    }

    void InterfacesRemoved(const std::string& path, const std::vector<std::string>& interfaces)
    {
        Send("/", "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved", [&](DBusMessageIter* arguments) {
            const char* objectPath = path.c_str();
            dbus_message_iter_append_basic(arguments, DBUS_TYPE_OBJECT_PATH, &objectPath);
            AppendTexts(arguments, interfaces);
        });
    }

    // A round trip through the bus: what was sent before is routed, ahead
    // of anything BlueZ sends afterwards.
    void Sync() { Ask("GetId", nullptr); }

private:
    template <class Append>
    void Send(const std::string& path, const char* interface, const char* member, const Append& append)
    {
        // One copy per target: the broadcast copy and one addressed to each connection.
        for (const std::string& target : mTargets)
        {
            DBusMessage* signal = dbus_message_new_signal(path.c_str(), interface, member);
            if (!target.empty())
                dbus_message_set_destination(signal, target.c_str());
            DBusMessageIter arguments;
            dbus_message_iter_init_append(signal, &arguments);
            append(&arguments);
            mPeer.Send(signal);
            dbus_message_unref(signal);
        }
    }

    // Calls a bus daemon method with an optional string argument and returns the reply's string.
    // It returns an empty string when the call fails or the reply holds no string.
    std::string Ask(const char* method, const char* argument)
    {
        DBusMessage* call =
            dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, method);
        if (argument != nullptr)
            dbus_message_append_args(call, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID);
        std::string error;
        const VxTest::MessageRef reply = mPeer.Call(call, error);
        dbus_message_unref(call);
        const char* text = nullptr;
        if (reply && dbus_message_get_args(reply.Get(), nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
            return text;
        return {};
    }

    VxTest::BusPeer mPeer;
    // Starts with only the broadcast target, so signals sent before FindTargets are not addressed
    // to anyone.
    std::vector<std::string> mTargets{""};
    std::string mBluezOwner;
};

// A fresh bus with the mock BlueZ for every test, and a client.
class BluetoothModelTest : public ::testing::Test
{
protected:
    // A test is skipped, not failed, when the private bus or the mock cannot be started. The
    // client is made only after both are up.
    void SetUp() override
    {
        std::string why;
        if (!PrivateSystemBus::Start(why))
            GTEST_SKIP() << why;
        if (StartsBluez() && !mBluez.Start(why))
            GTEST_SKIP() << why;
        mClient = Vx::MakeRCPtr<LDBusClient>();
    }

    // The listener is detached before any reference is dropped. The model, the client, BlueZ and
    // the bus then go in that order.
    void TearDown() override
    {
        if (!mListener.IsNull() && !mModel.IsNull())
            mModel->SetListener(nullptr);
        mListener = nullptr;
        mModel = nullptr;
        mClient = nullptr;
        mBluez.Stop();
        PrivateSystemBus::Stop();
    }

    // Overridden to false by BluetoothWithoutBluezTest, which runs the model with no BlueZ on the
    // bus.
    virtual bool StartsBluez() const { return true; }

    // hci0 with a named device and one without a name.
    void AddAdapterAndDevices()
    {
        // The returned object paths are kept for later property changes and removals.
        mAdapterPath = mBluez.AddAdapter("hci0", "vx");
        mSpeakerPath = mBluez.AddDevice("hci0", kSpeaker, "Speaker");
        mStrangerPath = mBluez.AddDevice("hci0", kStranger, "");
    }

    void MakeModel()
    {
        // Building the model already reads the managed objects; the first test captures that trace
        // around MakeModel.
        mModel = Vx::MakeRCPtr<LBluetooth>(mClient);
        mListener = Vx::MakeRCPtr<RecordingListener>(mModel.Get());
        mModel->SetListener(Vx::RCPtr<LIBluetoothListener>(mListener));
    }

    // A null result means the model lists no device with that exact address.
    Vx::RCPtr<LIBluetoothDevice> Device(const char* address) { return mModel->GetDevice(String(address)); }

    MockBluez mBluez;
    Vx::RCPtr<LDBusClient> mClient;
    Vx::RCPtr<LIBluetooth> mModel;
    Vx::RCPtr<RecordingListener> mListener;
    std::string mAdapterPath;
    std::string mSpeakerPath;
    std::string mStrangerPath;
};

//==============================================================================
TEST_F(BluetoothModelTest, AdapterAndDevicesComeFromTheManagedObjects)
{
    AddAdapterAndDevices();
    CaptureStderr capture;
    MakeModel();
    const std::string err = capture.Finish();

    // Powered, RSSI -79 and class 0 are what the mock reports for the objects it adds.
    EXPECT_TRUE(mModel->HasAdapter());
    EXPECT_TRUE(mModel->IsPowered());
    EXPECT_FALSE(mModel->IsDiscovering());
    ASSERT_EQ(mModel->GetDevices().size(), 2u);
    const Vx::RCPtr<LIBluetoothDevice> speaker = Device(kSpeaker);
    ASSERT_FALSE(speaker.IsNull());
    EXPECT_EQ(Text(speaker->GetName()), "Speaker");
    EXPECT_EQ(Text(speaker->GetAlias()), "Speaker");
    EXPECT_EQ(speaker->GetClass(), 0u);
    EXPECT_EQ(Text(speaker->GetIcon()), "");
    EXPECT_FALSE(speaker->IsConnected());
    EXPECT_FALSE(speaker->IsPaired());
    EXPECT_EQ(speaker->GetRSSI(), -79);
    EXPECT_EQ(Text(Device(kStranger)->GetName()), "");
    // Addresses compare byte for byte.
    EXPECT_TRUE(Device("aa:bb:cc:dd:ee:01").IsNull());
    EXPECT_TRUE(Device("").IsNull());

    for (const std::string& path : {mAdapterPath, mSpeakerPath, mStrangerPath})
        EXPECT_EQ(CountMatches(err, "BluetoothObject:[0-9]+ found object " + path + "\n"), 1) << err;
    // The listing's own object with other interfaces is no adapter nor device.
    EXPECT_EQ(CountMatches(err, "found object /org/bluez\n"), 0) << err;
}

TEST_F(BluetoothModelTest, PoweringGoesThroughBluezAndTheCacheFollowsItsSignal)
{
    AddAdapterAndDevices();
    MakeModel();
    CaptureStderr capture;
    // The call only asks BlueZ. The cached value changes once the PropertiesChanged signal
    // arrives, hence the wait.
    mModel->SetPowered(false);
    EXPECT_TRUE(WaitUntil([&] { return !mModel->IsPowered(); }));
    EXPECT_TRUE(WaitUntil([&] { return mListener->Has("adapter changed on DBusNotify"); }));
    // Either the call itself reports success, or the cache turns powered afterwards.
    EXPECT_TRUE(mModel->SetPowered(true) || WaitUntil([&] { return mModel->IsPowered(); }));
    const std::string err = capture.Finish();
    // Two Set calls each append one boolean variant, so each trace line appears twice.
    EXPECT_EQ(CountMatches(err, "AppendArgs:[0-9]+ variantType=1\n"), 2) << err;
    EXPECT_EQ(CountMatches(err, "AppendArgs:[0-9]+ Opened variant container DBUS_TYPE_BOOLEAN_AS_STRING\n"), 2);
    EXPECT_EQ(CountMatches(err, "AppendArgs:[0-9]+ Closed variant container: 1\n"), 2);
    const std::string log = mBluez.GetLog();
    // The mock logs the value as Python's False.
    EXPECT_NE(log.find("Set /org/bluez/hci0 org.bluez.Adapter1.Powered False"), std::string::npos) << log;
}

TEST_F(BluetoothModelTest, DiscoverySetsTheAdapterUpAndStartsAndStopsInOrder)
{
    AddAdapterAndDevices();
    MakeModel();
    mModel->StartDiscovery();
    EXPECT_TRUE(WaitUntil([&] { return mModel->IsDiscovering(); }));
    mModel->StopDiscovery();
    EXPECT_TRUE(WaitUntil([&] { return !mModel->IsDiscovering(); }));

    const std::string log = mBluez.GetLog();
    std::size_t at = 0;
    // Each step is searched from where the previous one was found, so the steps must appear in
    // this order. Discoverable and Pairable are switched on before StartDiscovery and off before
    // StopDiscovery.
    for (const char* step : {"Set /org/bluez/hci0 org.bluez.Adapter1.Discoverable True",
                             "Set /org/bluez/hci0 org.bluez.Adapter1.Pairable True", "StartDiscovery",
                             "Set /org/bluez/hci0 org.bluez.Adapter1.Discoverable False",
                             "Set /org/bluez/hci0 org.bluez.Adapter1.Pairable False", "StopDiscovery"})
    {
        at = log.find(step, at);
        ASSERT_NE(at, std::string::npos) << step << " in order in\n" << log;
    }
}

TEST_F(BluetoothModelTest, PropertyChangesAreStoredAndInvalidatedOnesForgotten)
{
    AddAdapterAndDevices();
    MakeModel();
    const Vx::RCPtr<LIBluetoothDevice> speaker = Device(kSpeaker);
    ASSERT_FALSE(speaker.IsNull());

    mBluez.SetProperty(mSpeakerPath, kDevice1, "Name", std::string("Kitchen"));
    EXPECT_TRUE(WaitUntil([&] { return Text(speaker->GetName()) == "Kitchen"; }));
    mBluez.SetProperty(mSpeakerPath, kDevice1, "Connected", true);
    EXPECT_TRUE(WaitUntil([&] { return speaker->IsConnected(); }));

    // Invalidated properties are dropped from the cache: RSSI then reads 0 and the alias reads
    // empty.
    mBluez.DropProperties(mSpeakerPath, kDevice1, {"RSSI", "Alias"});
    EXPECT_TRUE(WaitUntil([&] { return speaker->GetRSSI() == 0 && speaker->GetAlias().IsEmpty(); }));
    // A property the object does not hold is added.
    mBluez.SetProperty(mSpeakerPath, kDevice1, "RSSI", std::int16_t{-40});
    EXPECT_TRUE(WaitUntil([&] { return speaker->GetRSSI() == -40; }));
    mBluez.SetProperty(mSpeakerPath, kDevice1, "Class", std::uint32_t{0x240404});
    EXPECT_TRUE(WaitUntil([&] { return speaker->GetClass() == 0x240404u; }));
    // Of another integer type, it reads as the default.
    mBluez.SetProperty(mSpeakerPath, kDevice1, "Class", std::int16_t{5});
    mBluez.SetProperty(mSpeakerPath, kDevice1, "Icon", std::string("audio-card"));
    EXPECT_TRUE(WaitUntil([&] { return Text(speaker->GetIcon()) == "audio-card"; }));
    EXPECT_EQ(speaker->GetClass(), 0u);
    // Property changes reach the listener on the notify thread.
    EXPECT_TRUE(mListener->Has(std::string("changed ") + kSpeaker + " on DBusNotify"));
}

TEST_F(BluetoothModelTest, ASignalOfAnotherInterfaceOrMalformedChangesNothing)
{
    AddAdapterAndDevices();
    MakeModel();
    const Vx::RCPtr<LIBluetoothDevice> speaker = Device(kSpeaker);
    CaptureStderr capture;
    // A change for an interface other than Device1, and one without the invalidated array.
    mBluez.EmitRaw(mSpeakerPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", "sa{sv}as",
                   "['org.bluez.MediaControl1', {'Name': dbus.String('Other', variant_level=1)}, []]");
    mBluez.EmitRaw(mSpeakerPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", "sa{sv}",
                   "['org.bluez.Device1', {'Name': dbus.String('Short', variant_level=1)}]");
    // The last one is whole, so that the test knows the others have been handled.
    mBluez.SetProperty(mSpeakerPath, kDevice1, "Paired", true);
    EXPECT_TRUE(WaitUntil([&] { return speaker->IsPaired(); }));
    const std::string err = capture.Finish();
    EXPECT_EQ(Text(speaker->GetName()), "Speaker");
    // Two signals fail argument extraction, yet all three are traced and each tells the listener
    // of a change. The name stays "Speaker".
    EXPECT_EQ(CountMatches(err, "Signal_UIThread:[0-9]+ Failed to extract signal arguments\n"), 2) << err;
    EXPECT_EQ(CountMatches(err, "Signal:[0-9]+ properties changed on " + mSpeakerPath + "\n"), 3) << err;
    // The listener hears of every one of them.
    int changes = 0;
    for (const std::string& event : mListener->Events())
        changes += event == std::string("changed ") + kSpeaker + " on DBusNotify";
    EXPECT_EQ(changes, 3);
}

// Added devices are told of on the dispatch thread; a removed one while it
// is still listed.
TEST_F(BluetoothModelTest, ObjectsComeAndGoWithTheObjectManager)
{
    // Only the adapter exists at first; devices come later through InterfacesAdded.
    mAdapterPath = mBluez.AddAdapter("hci0", "vx");
    MakeModel();
    EXPECT_TRUE(mModel->GetDevices().empty());

    mSpeakerPath = mBluez.AddDevice("hci0", kSpeaker, "Speaker");
    // An added device is told of on the dispatch thread, unlike property changes on the notify
    // thread.
    ASSERT_TRUE(WaitUntil([&] { return mListener->Has(std::string("added ") + kSpeaker + " on DBusClient"); }));
    const Vx::RCPtr<LIBluetoothDevice> speaker = Device(kSpeaker);
    ASSERT_FALSE(speaker.IsNull());
    EXPECT_EQ(Text(speaker->GetName()), "Speaker");

    mBluez.RemoveDevice(mAdapterPath, mSpeakerPath);
    ASSERT_TRUE(WaitUntil([&] { return mModel->GetDevices().empty(); }));
    EXPECT_EQ(mListener->Events(),
              (std::vector<std::string>{std::string("added ") + kSpeaker + " on DBusClient",
                                        std::string("removed ") + kSpeaker + " while listed on DBusClient"}));
    // A device held outside outlives its removal with what it knew.
    EXPECT_EQ(Text(speaker->GetName()), "Speaker");

    // Without an adapter, powering on fails while powering off reports success.
    mBluez.RemoveAdapter("hci0");
    ASSERT_TRUE(WaitUntil([&] { return !mModel->HasAdapter(); }));
    EXPECT_FALSE(mModel->IsPowered());
    EXPECT_FALSE(mModel->SetPowered(true));
    EXPECT_TRUE(mModel->SetPowered(false));
}

TEST_F(BluetoothModelTest, OddObjectManagerSignalsKeepWhatIsKnown)
{
    AddAdapterAndDevices();
    MakeModel();
    const Vx::RCPtr<LIBluetoothDevice> speaker = Device(kSpeaker);
    CaptureStderr capture;
    // Known path: the object stays, the listener still hears of it.
    mBluez.EmitRaw("/", "org.freedesktop.DBus.ObjectManager", "InterfacesAdded", "oa{sa{sv}}",
                   "[dbus.ObjectPath('" + mSpeakerPath + "'), {'org.bluez.Device1': {}}]");
    ASSERT_TRUE(WaitUntil([&] { return mListener->Has(std::string("added ") + kSpeaker + " on DBusClient"); }));
    EXPECT_EQ(Device(kSpeaker).Get(), speaker.Get());
    EXPECT_EQ(Text(speaker->GetName()), "Speaker");

    // A removal on /org/bluez of the AgentManager1 interface only logs a warning.
    mBluez.EmitRaw("/", "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved", "oas",
                   "[dbus.ObjectPath('/org/bluez'), ['org.bluez.AgentManager1']]");
    // The malformed InterfacesAdded signals lack the dictionary or carry a string in its place;
    // the "s" one makes ConvertDict report a bad type.
    mBluez.EmitRaw("/", "org.freedesktop.DBus.ObjectManager", "InterfacesAdded", "o",
                   "[dbus.ObjectPath('/org/bluez/hci0/dev_X')]");
    mBluez.EmitRaw("/", "org.freedesktop.DBus.ObjectManager", "InterfacesAdded", "os",
                   "[dbus.ObjectPath('/org/bluez/hci0/dev_Y'), 'org.bluez.Device1']");
    // Plain text that is no object path names no BlueZ object.
    mBluez.EmitRaw("/", "org.freedesktop.DBus.ObjectManager", "InterfacesAdded", "sa{sa{sv}}",
                   "['not a path', {'org.bluez.Device1': {}}]");
    // A removal with no interface list must not remove the speaker.
    mBluez.EmitRaw("/", "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved", "o",
                   "[dbus.ObjectPath('" + mSpeakerPath + "')]");
    // Whole again, so that the test knows the others have been handled.
    mBluez.AddDevice("hci0", "AA:BB:CC:DD:EE:03", "Late");
    ASSERT_TRUE(WaitUntil([&] { return !Device("AA:BB:CC:DD:EE:03").IsNull(); }));
    const std::string err = capture.Finish();

    // Three devices: the two from the start plus "Late". None of the odd signals added or removed
    // one.
    EXPECT_EQ(mModel->GetDevices().size(), 3u);
    EXPECT_TRUE(mModel->HasAdapter());
    EXPECT_EQ(CountMatches(err, "HandleInterfacesRemoved:[0-9]+ BlueZ AgentManager has gone away!\\?\n"), 1) << err;
    // Five InterfacesAdded signals were sent (four odd ones plus "Late") and two InterfacesRemoved
    // ones; each is traced as received.
    EXPECT_EQ(CountMatches(err, "MessageFilter:[0-9]+ received BlueZ InterfacesAdded\n"), 5) << err;
    EXPECT_EQ(CountMatches(err, "MessageFilter:[0-9]+ received BlueZ InterfacesRemoved\n"), 2) << err;
    EXPECT_NE(err.find("DBUS: ConvertDict: bad type: s\n"), std::string::npos) << err;
    // The second object for the known path was made and dropped again.
    EXPECT_EQ(CountMatches(err, "found object " + mSpeakerPath + "\n"), 1) << err;
    EXPECT_EQ(CountMatches(err, "~BluetoothObject:[0-9]+ removing object " + mSpeakerPath + "\n"), 1) << err;
}

// Readers on their own threads while the notify and dispatch threads change
// the objects: clean under ThreadSanitizer.
TEST_F(BluetoothModelTest, SignalsRacingTheReadersAreClean)
{
    AddAdapterAndDevices();
    MakeModel();
    CaptureStderr quiet;
    // Three readers poll the model's getters until stop is set, while the main thread drives
    // changes through the mock.
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
    {
        readers.emplace_back([&] {
            while (!stop.load())
            {
                for (const auto& device : mModel->GetDevices())
                {
                    (void)device->GetName();
                    (void)device->GetRSSI();
                    (void)device->IsConnected();
                }
                (void)mModel->IsPowered();
                (void)mModel->HasAdapter();
                (void)mModel->GetDevice(String(kSpeaker));
                ++reads;
            }
        });
    }
    // Each of 20 rounds renames the speaker, toggles power, invalidates the stranger's RSSI, and
    // adds and removes a passing device.
    for (int round = 0; round < 20; ++round)
    {
        mBluez.SetProperty(mSpeakerPath, kDevice1, "Name", std::string("Name ") + std::to_string(round));
        mBluez.SetProperty(mAdapterPath, kAdapter1, "Powered", round % 2 == 0);
        mBluez.DropProperties(mStrangerPath, kDevice1, {"RSSI"});
        // Addresses AA:BB:CC:DD:EF:10 to AA:BB:CC:DD:EF:29, one new address per round.
        const std::string address = "AA:BB:CC:DD:EF:" + std::to_string(10 + round);
        const std::string path = mBluez.AddDevice("hci0", address, "Passing");
        mBluez.RemoveDevice(mAdapterPath, path);
    }
    // The passing devices may be gone before their properties are asked for.
    EXPECT_TRUE(
        WaitUntil([&] { return Text(Device(kSpeaker)->GetName()) == "Name 19" && mModel->GetDevices().size() == 2; }));
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    // Shows the readers actually ran during the changes.
    EXPECT_GT(reads.load(), 0);
}

TEST_F(BluetoothModelTest, TheModelGoesWithItsLastHolderAndItsDevicesStayReadable)
{
    AddAdapterAndDevices();
    MakeModel();
    const Vx::RCPtr<LIBluetoothDevice> speaker = Device(kSpeaker);
    // The listener is detached first, so releasing the model reaches no listener.
    mModel->SetListener(nullptr);
    mListener = nullptr;
    CaptureStderr capture;
    // Dropping the last reference destroys the model's objects: the adapter and the stranger log
    // their removal. The speaker does not, because the test still holds it.
    mModel = nullptr;
    const std::string err = capture.Finish();
    for (const std::string& path : {mAdapterPath, mStrangerPath})
        EXPECT_EQ(CountMatches(err, "removing object " + path + "\n"), 1) << err;
    EXPECT_EQ(CountMatches(err, "removing object " + mSpeakerPath + "\n"), 0) << err;
    // The held device keeps what it knew once the model is gone.
    EXPECT_EQ(Text(speaker->GetName()), "Speaker");
    // BlueZ carries on without the model.
    mBluez.SetProperty(mSpeakerPath, kDevice1, "Name", std::string("Gone"));
    mBluez.AddDevice("hci0", "AA:BB:CC:DD:EE:04", "After");
    DBusMessagePtr call;
    ASSERT_TRUE(NewMethodCall(call, "org.bluez", "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects"));
    using ManagedObjects = std::unordered_map<std::string, LBluetooth::InterfaceMap>;
    // Five managed objects: /org/bluez, hci0, the speaker, the stranger and the device added
    // after. The held speaker no longer follows the rename to "Gone".
    EXPECT_EQ(CallMethod<ManagedObjects>(call, *mClient).size(), 5u);
    EXPECT_EQ(Text(speaker->GetName()), "Speaker");
}

// The client keeps one object-manager filter: a second model over it lists
// what is there but follows nothing, and its end leaves the first one's.
TEST_F(BluetoothModelTest, ASecondModelOnOneClientLeavesTheFirstFollowing)
{
    AddAdapterAndDevices();
    MakeModel();
    // The second model lists what exists. Releasing it must leave the first model still following
    // added devices.
    Vx::RCPtr<LIBluetooth> second = Vx::MakeRCPtr<LBluetooth>(mClient);
    EXPECT_EQ(second->GetDevices().size(), 2u);
    second = nullptr;
    mBluez.AddDevice("hci0", "AA:BB:CC:DD:EE:05", "After");
    EXPECT_TRUE(WaitUntil([&] { return !Device("AA:BB:CC:DD:EE:05").IsNull(); }));
}

// Only the owner of "org.bluez" speaks for BlueZ: another process's signals,
// even after it claims the name in a forged NameOwnerChanged, neither rename,
// add, remove nor power anything, and the listener hears of none of them.
TEST_F(BluetoothModelTest, SignalsOfAnotherProcessChangeNothing)
{
    AddAdapterAndDevices();
    MakeModel();
    const Vx::RCPtr<LIBluetoothDevice> speaker = Device(kSpeaker);
    ASSERT_FALSE(speaker.IsNull());
    Forger forger;
    ASSERT_TRUE(forger.IsConnected());
    // Targets are gathered before the forged name claim, so every client connection, the model's
    // included, gets its own addressed copy.
    forger.FindTargets();
    CaptureStderr capture;
    forger.ClaimBluez();
    forger.PropertiesChanged(mSpeakerPath, kDevice1, {{"Name", std::string("Evil")}, {"Connected", true}}, {"RSSI"});
    forger.PropertiesChanged(mAdapterPath, kAdapter1, {{"Powered", false}, {"Discovering", true}}, {});
    forger.InterfacesAdded("/org/bluez/hci0/dev_66_66_66_66_66_66", kDevice1,
                           {{"Address", std::string("66:66:66:66:66:66")}, {"Name", std::string("Fake")}});
    forger.InterfacesRemoved(mStrangerPath, {kDevice1});
    forger.InterfacesRemoved(mAdapterPath, {kAdapter1});
    // Makes sure every forged signal is routed before BlueZ's own below.
    forger.Sync();
    // BlueZ's own, after the forged ones: once they are seen, so were those.
    mBluez.SetProperty(mSpeakerPath, kDevice1, "Paired", true);
    mBluez.AddDevice("hci0", "AA:BB:CC:DD:EE:03", "Late");
    // The listener hears of the new device on the client's thread, after
    // the model lists it.
    ASSERT_TRUE(WaitUntil([&] {
        // Two events are expected: the speaker's Paired change and the added "Late" device. None
        // come from the forged signals.
        return speaker->IsPaired() && !Device("AA:BB:CC:DD:EE:03").IsNull() && mListener->Events().size() >= 2;
    }));
    const std::string err = capture.Finish();

    EXPECT_EQ(Text(speaker->GetName()), "Speaker");
    EXPECT_FALSE(speaker->IsConnected());
    EXPECT_EQ(speaker->GetRSSI(), -79);
    EXPECT_TRUE(mModel->HasAdapter());
    EXPECT_TRUE(mModel->IsPowered());
    EXPECT_FALSE(mModel->IsDiscovering());
    EXPECT_TRUE(Device("66:66:66:66:66:66").IsNull());
    EXPECT_FALSE(Device(kStranger).IsNull());
    // Three devices: the two from the start plus "Late". The forged device is absent and the
    // forged removal had no effect.
    EXPECT_EQ(mModel->GetDevices().size(), 3u);
    // The two come on two threads, in either order.
    std::vector<std::string> events = mListener->Events();
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"added AA:BB:CC:DD:EE:03 on DBusClient",
                                                std::string("changed ") + kSpeaker + " on DBusNotify"}));
    // At least three forged ObjectManager signals, one InterfacesAdded and two InterfacesRemoved,
    // are traced as ignored together with the sender's unique name.
    EXPECT_GE(CountMatches(err, "MessageFilter:[0-9]+ ignored an object manager signal of :"), 3) << err;
    EXPECT_GE(CountMatches(err, "Signal:[0-9]+ ignored a signal of :[0-9.]+ for " + mSpeakerPath + "\n"), 1) << err;
}

// BlueZ started again is another connection: the model follows the name to it.
TEST_F(BluetoothModelTest, ARestartedBluezIsFollowed)
{
    AddAdapterAndDevices();
    MakeModel();
    const Vx::RCPtr<LIBluetoothDevice> speaker = Device(kSpeaker);
    ASSERT_FALSE(speaker.IsNull());
    // The restarted mock is a new connection with a new unique name. It reuses the speaker's path,
    // which is why mSpeakerPath still addresses it below.
    mBluez.Stop();
    std::string why;
    ASSERT_TRUE(mBluez.Start(why)) << why;
    mBluez.AddAdapter("hci0", "vx");
    mBluez.AddDevice("hci0", kSpeaker, "Speaker");
    mBluez.AddDevice("hci0", "AA:BB:CC:DD:EE:03", "Late");
    ASSERT_TRUE(WaitUntil([&] { return !Device("AA:BB:CC:DD:EE:03").IsNull(); }));
    mBluez.SetProperty(mSpeakerPath, kDevice1, "Name", std::string("Back"));
    // The device object taken before the restart receives the new BlueZ's changes.
    EXPECT_TRUE(WaitUntil([&] { return Text(speaker->GetName()) == "Back"; }));
}

// With the bus gone nothing BlueZ said still holds: a model that kept its
// objects would report a powered adapter and named devices with no BlueZ.
TEST_F(BluetoothModelTest, ALostBusTakesEveryObjectWithIt)
{
    AddAdapterAndDevices();
    MakeModel();
    ASSERT_TRUE(mModel->IsPowered());
    ASSERT_EQ(mModel->GetDevices().size(), 2u);

    CaptureStderr capture;
    // Stopping the bus itself, not just BlueZ, must empty the model. Each device removal is told
    // to the listener while the device is still listed.
    mBluez.Stop();
    PrivateSystemBus::Stop();
    EXPECT_TRUE(WaitUntil([&] { return !mModel->HasAdapter() && mModel->GetDevices().empty(); }));
    EXPECT_TRUE(mListener->Has(std::string("removed ") + kSpeaker + " while listed on DBusClient"));
    EXPECT_TRUE(mListener->Has(std::string("removed ") + kStranger + " while listed on DBusClient"));
    EXPECT_FALSE(mModel->IsPowered());
    // With no bus, powering on, starting discovery and stopping discovery all do nothing.
    EXPECT_FALSE(mModel->SetPowered(true));
    EXPECT_FALSE(mModel->StartDiscovery());
    mModel->StopDiscovery();
    const std::string err = capture.Finish();
    EXPECT_NE(err.find("lost the system bus"), std::string::npos) << err;
}

//==============================================================================
class BluetoothWithoutBluezTest : public BluetoothModelTest
{
protected:
    // SetUp then starts only the bus, so every call to org.bluez fails.
    bool StartsBluez() const override { return false; }
};

TEST_F(BluetoothWithoutBluezTest, TheModelStartsEmptyAndItsOperationsDoNothing)
{
    CaptureStderr capture;
    MakeModel();
    EXPECT_FALSE(mModel->HasAdapter());
    EXPECT_FALSE(mModel->IsPowered());
    EXPECT_FALSE(mModel->IsDiscovering());
    EXPECT_FALSE(mModel->SetPowered(true));
    // With no adapter, powering off still reports success, as in the adapter-removal test.
    EXPECT_TRUE(mModel->SetPowered(false));
    EXPECT_FALSE(mModel->StartDiscovery());
    mModel->StopDiscovery();
    EXPECT_TRUE(mModel->GetDevices().empty());
    const std::string err = capture.Finish();
    // The failed calls to the missing BlueZ are traced.
    EXPECT_NE(err.find("DBUS: method call failed: "), std::string::npos) << err;
}
} // namespace

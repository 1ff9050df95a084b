/*
 * Mirrors BlueZ's adapters and devices over D-Bus as local objects, each with a locked cache of
 * one interface's properties. The constructor installs the owner filter and the object-manager
 * filter before reading the current owner of "org.bluez" and listing the managed objects, so
 * nothing that changes in between is missed. Each listed or added object becomes an Adapter or
 * LDevice. Each one subscribes to its own PropertiesChanged, loads GetAll and then keeps its cache
 * current. Object-manager and property signals count only when their sender equals the owner
 * recorded from the bus's NameOwnerChanged. Removal tells the listener, detaches the object and
 * only then unlists it, and losing the bus removes every object the same way.
 */
#include "Panel/Engine/VB05Common/Platform/VB05Bluetooth.h"

#include "VxFramework/Utilities/DebugTracer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Vx::VB05
{
namespace
{
constexpr char kBlueZ[] = "org.bluez";
constexpr char kObjectManagerInterface[] = "org.freedesktop.DBus.ObjectManager";
constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
constexpr char kPropertiesChanged[] = "PropertiesChanged";
constexpr char kAdapterInterface[] = "org.bluez.Adapter1";
constexpr char kDeviceInterface[] = "org.bluez.Device1";
constexpr char kAgentManagerInterface[] = "org.bluez.AgentManager1";
constexpr char kObjectManagerRule[] =
    "type='signal',sender='org.bluez',path='/',interface='org.freedesktop.DBus.ObjectManager'";
// Routes only the bus daemon's NameOwnerChanged for "org.bluez" to this connection; OwnerFilter
// still checks the name, since a filter sees every message.
constexpr char kOwnerRule[] = "type='signal',sender='" DBUS_SERVICE_DBUS "',path='" DBUS_PATH_DBUS
                              "',interface='" DBUS_INTERFACE_DBUS "',member='NameOwnerChanged',arg0='org.bluez'";

using Properties = std::unordered_map<std::string, Variant>;

bool Contains(const std::vector<std::string>& names, const char* name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether a next argument exists and is not the end.
bool Next(DBusMessageIter* iterator)
{
    // After the first argument of (s a{sv} as) has been read, this moves to the a{sv}; it is false
    // when no argument follows.
    return dbus_message_iter_next(iterator) && dbus_message_iter_get_arg_type(iterator) != DBUS_TYPE_INVALID;
}
} // namespace

//==============================================================================
LBluetooth::BluetoothObject::BluetoothObject(LBluetooth* owner, std::string path, std::string interfaceName)
    : mOwner(owner), mClient(owner->mClient), mPath(std::move(path)), mInterface(std::move(interfaceName))
{
}

LBluetooth::BluetoothObject::~BluetoothObject()
{
    // Detach runs once through mDetached, so the call that Retire already made leaves this one
    // with nothing to do.
    Detach();
}

void LBluetooth::BluetoothObject::Start()
{
    // The subscription comes before GetAll, so a change BlueZ emits after the read still arrives;
    // mSubscribed records it so Detach removes only a listener that was added.
    mSubscribed = mClient->AddSignalListener(mPath.c_str(), kPropertiesInterface, kPropertiesChanged, this);
    Properties properties;
    DBusMessagePtr call;
    if (NewMethodCall(call, kBlueZ, mPath.c_str(), kPropertiesInterface, "GetAll"))
        properties = VB05::CallMethod<Properties>(call, *mClient, mInterface.c_str());
    {
        // Signal_UIThread writes the same map on the notify thread.
        const std::lock_guard<std::mutex> lock(mPropertiesLock);
        // A change that came in meanwhile is older than the listing.
        mProperties = std::move(properties);
    }
    DebugTracer::Get().Trace(-1, "%s:%d found object %s", "BluetoothObject", __LINE__, mPath.c_str());
}

void LBluetooth::BluetoothObject::Retire()
{
    DebugTracer::Get().Trace(-1, "%s:%d removing object %s", "~BluetoothObject", __LINE__, mPath.c_str());
    Detach();
}

void LBluetooth::BluetoothObject::Detach()
{
    // exchange lets exactly one caller do the work when ReleaseObjects, HandleInterfacesRemoved
    // and the destructor all reach it.
    if (mDetached.exchange(true))
        return;
    if (mSubscribed.load())
        mClient->RemoveSignalListener(mPath.c_str(), kPropertiesInterface, kPropertiesChanged, this);
    // With the owner cleared, GetListener returns null and Signal drops every message, so a
    // detached object never reaches a model that may be gone.
    mOwner.store(nullptr);
}

RCPtr<LIBluetoothListener> LBluetooth::BluetoothObject::GetListener() const
{
    LBluetooth* const owner = mOwner.load();
    if (owner == nullptr)
        return {};
    RCPtr<LIBluetoothListener> listener;
    // The model copies the counted reference under its lock, so the listener lives through the
    // call even if SetListener replaces it meanwhile.
    owner->GetListener(listener);
    return listener;
}

void LBluetooth::BluetoothObject::Signal(DBusMessagePtr& message)
{
    // The subscription names no sender: anyone on the bus can send to this path.
    LBluetooth* const owner = mOwner.load();
    // While nobody owns "org.bluez" the recorded owner is empty, so every property signal is
    // dropped until BlueZ returns.
    if (owner == nullptr || !owner->IsFromBlueZ(message))
    {
        const char* const sender = message ? dbus_message_get_sender(message.Get()) : nullptr;
        DebugTracer::Get().Trace(-1, "%s:%d ignored a signal of %s for %s", "Signal", __LINE__,
                                 sender != nullptr ? sender : "nobody", mPath.c_str());
        return;
    }
    DebugTracer::Get().Trace(-1, "%s:%d properties changed on %s", "Signal", __LINE__, mPath.c_str());
    Signal_UIThread(message);
}

void LBluetooth::BluetoothObject::Signal_UIThread(DBusMessagePtr& message)
{
    std::string interface;
    Properties changed;
    std::vector<std::string> invalidated;
    DBusMessageIter reader;
    bool read = false;
    // Expects (s a{sv} as): the interface, the changed values and the invalidated names. Parsing
    // stops at the first missing or mistyped argument, and read stays false unless all three were
    // read.
    if (message && dbus_message_iter_init(message.Get(), &reader) && ConvertArg(&reader, interface) && Next(&reader))
    {
        changed = ConvertDict<Variant>(&reader);
        read = Next(&reader) && ConvertArg(&reader, invalidated);
    }
    // A PropertiesChanged for another interface at the same path is discarded, so the cache holds
    // this interface alone.
    if (!read || interface != mInterface)
    {
        DebugTracer::Get().Trace(-1, "%s:%d Failed to extract signal arguments", "Signal_UIThread", __LINE__);
        return;
    }
    const std::lock_guard<std::mutex> lock(mPropertiesLock);
    // Invalidated names are erased after the changes are stored. For example, changed {RSSI: -60}
    // together with invalidated [RSSI] leaves RSSI absent, and GetRSSI then returns 0.
    for (auto& [name, value] : changed)
        mProperties.insert_or_assign(name, value);
    for (const std::string& name : invalidated)
        mProperties.erase(name);
}

void LBluetooth::BluetoothObject::SetProperty(const char* name, bool value)
{
    DBusMessagePtr call;
    // Properties.Set(interface, name, bool); the cache is not touched here and changes only when
    // BlueZ's signal arrives.
    if (NewMethodCall(call, kBlueZ, mPath.c_str(), kPropertiesInterface, "Set"))
        VB05::CallMethod(call, *mClient, mInterface.c_str(), name, Variant(value));
}

void LBluetooth::BluetoothObject::CallMethod(const char* method)
{
    DBusMessagePtr call;
    // For an adapter this is, for example, "StartDiscovery" on org.bluez.Adapter1.
    if (NewMethodCall(call, kBlueZ, mPath.c_str(), mInterface.c_str(), method))
        VB05::CallMethod(call, *mClient);
}

//==============================================================================
LBluetooth::Adapter::Adapter(LBluetooth* owner, std::string path)
    : BluetoothObject(owner, std::move(path), kAdapterInterface)
{
}

LBluetooth::Adapter::~Adapter()
{
    // Retiring in the most derived destructor ends the subscription while the Adapter override of
    // Signal_UIThread can still be dispatched to a whole object.
    Retire();
}

void LBluetooth::Adapter::Signal_UIThread(DBusMessagePtr& message)
{
    // The cache is updated first, so the listener reads the new values.
    BluetoothObject::Signal_UIThread(message);
    if (const RCPtr<LIBluetoothListener> listener = GetListener())
        listener->OnAdapterChanged();
}

LBluetooth::LDevice::LDevice(LBluetooth* owner, std::string path)
    : BluetoothObject(owner, std::move(path), kDeviceInterface)
{
}

LBluetooth::LDevice::~LDevice()
{
    Retire();
}

LIBluetoothDevice::String LBluetooth::LDevice::GetAddress() const
{
    return GetProperty("Address", String());
}

LIBluetoothDevice::String LBluetooth::LDevice::GetName() const
{
    return GetProperty("Name", String());
}

LIBluetoothDevice::String LBluetooth::LDevice::GetAlias() const
{
    return GetProperty("Alias", String());
}

std::uint32_t LBluetooth::LDevice::GetClass() const
{
    return GetProperty<std::uint32_t>("Class", 0);
}

LIBluetoothDevice::String LBluetooth::LDevice::GetIcon() const
{
    return GetProperty("Icon", String());
}

bool LBluetooth::LDevice::IsConnected() const
{
    return GetProperty("Connected", false);
}

bool LBluetooth::LDevice::IsPaired() const
{
    return GetProperty("Paired", false);
}

std::int16_t LBluetooth::LDevice::GetRSSI() const
{
    return GetProperty<std::int16_t>("RSSI", 0);
}

void LBluetooth::LDevice::Signal_UIThread(DBusMessagePtr& message)
{
    BluetoothObject::Signal_UIThread(message);
    // The delivery holds the device: it is detached only after this returns.
    if (const RCPtr<LIBluetoothListener> listener = GetListener())
        listener->OnDeviceChanged(RCPtr<LIBluetoothDevice>(this));
}

//==============================================================================
LBluetooth::LBluetooth(RCPtr<LDBusClient> client) : mClient(std::move(client))
{
    // The flags stay false here, and the destructor returns early on the same null check.
    if (mClient.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    // The owner first, so that the object manager's first signals are
    // already taken from it.  A rule the client holds already belongs to
    // another model: this one then follows nothing (the owner it read at the
    // start stays its BlueZ), and must not remove that one's filter when it
    // goes.
    mFollowingOwner = mClient->AddFilter(kOwnerRule, [this](DBusMessagePtr& message) { return OwnerFilter(message); });
    // Before the listing, so that no object BlueZ adds meanwhile is missed.
    mFollowing =
        mClient->AddFilter(kObjectManagerRule, [this](DBusMessagePtr& message) { return MessageFilter(message); });
    try
    {
        // This runs after the owner filter is installed, so a NameOwnerChanged that arrives during
        // the call wins through mOwnerSignalled.
        ReadBlueZOwner();
        std::unordered_map<std::string, InterfaceMap> objects;
        DBusMessagePtr call;
        // GetManagedObjects yields path, then interface, then properties; each entry takes the
        // same path as a live InterfacesAdded, and a path a signal already listed keeps its first
        // object.
        if (NewMethodCall(call, kBlueZ, "/", kObjectManagerInterface, "GetManagedObjects"))
            objects = CallMethod<std::unordered_map<std::string, InterfaceMap>>(call, *mClient);
        for (const auto& [path, interfaces] : objects)
            HandleInterfacesAdded(path, interfaces);
    }
    catch (...)
    {
        // The destructor does not run for a constructor that throws, so the filters, whose lambdas
        // capture this, are removed here before the objects are released.
        if (mFollowing)
            mClient->RemoveFilter(kObjectManagerRule);
        if (mFollowingOwner)
            mClient->RemoveFilter(kOwnerRule);
        ReleaseObjects();
        throw;
    }
}

LBluetooth::~LBluetooth()
{
    if (mClient.IsNull())
        return;
    // Both filters are removed before ReleaseObjects, so no InterfacesAdded can refill the maps
    // after they are emptied.
    if (mFollowing)
        mClient->RemoveFilter(kObjectManagerRule);
    if (mFollowingOwner)
        mClient->RemoveFilter(kOwnerRule);
    ReleaseObjects();
}

void LBluetooth::ReadBlueZOwner()
{
    DBusMessagePtr call;
    // Each early return leaves the owner empty, so everything claiming to be BlueZ is ignored
    // until a NameOwnerChanged names an owner.
    if (!NewMethodCall(call, DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetNameOwner"))
        return;
    DBusMessageIter appender;
    dbus_message_iter_init_append(call.Get(), &appender);
    if (!AppendArgs(&appender, kBlueZ))
        return;
    DBusError error;
    dbus_error_init(&error);
    // Without an owner the bus answers with an error: BlueZ is not running,
    // and nothing speaks for it until a NameOwnerChanged says otherwise.
    const DBusMessagePtr reply = mClient->Call(call, &error, kDBusCallTimeout);
    const char* owner = nullptr;
    if (reply && !dbus_error_is_set(&error) &&
        dbus_message_get_args(reply.Get(), &error, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID))
    {
        const std::lock_guard<std::mutex> lock(mOwnerLock);
        // A NameOwnerChanged received while the call was outstanding is at least as new as this
        // reply, which is then dropped.
        if (!mOwnerSignalled)
            mBlueZOwner = owner;
    }
    // Reached on every path after dbus_error_init, including the error reply.
    dbus_error_free(&error);
}

DBusHandlerResult LBluetooth::OwnerFilter(DBusMessagePtr& message)
{
    DBusMessage* const raw = message.Get();
    // The filter sees every message of the connection, so anything other than this signal passes
    // through untouched.
    if (!dbus_message_is_signal(raw, DBUS_INTERFACE_DBUS, "NameOwnerChanged"))
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // Only the bus itself tells of owners; no peer can take its name.
    const char* const sender = dbus_message_get_sender(raw);
    if (sender == nullptr || std::strcmp(sender, DBUS_SERVICE_DBUS) != 0)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    DBusError error;
    dbus_error_init(&error);
    const bool read = dbus_message_get_args(raw, &error, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                                            DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID);
    dbus_error_free(&error);
    // Arguments other than three strings leave read false, and the message is ignored.
    if (read && std::strcmp(name, kBlueZ) == 0)
    {
        DebugTracer::Get().Trace(-1, "%s:%d BlueZ is now %s", "OwnerFilter", __LINE__,
                                 *newOwner != '\0' ? newOwner : "gone");
        const std::lock_guard<std::mutex> lock(mOwnerLock);
        // A release stores an empty owner, after which IsFromBlueZ rejects every sender.
        mBlueZOwner = newOwner;
        mOwnerSignalled = true;
    }
    // Always NOT_YET_HANDLED, so the other filters and handlers of the connection still see the
    // message.
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

bool LBluetooth::IsFromBlueZ(const DBusMessagePtr& message) const
{
    const char* const sender = message ? dbus_message_get_sender(message.Get()) : nullptr;
    if (sender == nullptr)
        return false;
    const std::lock_guard<std::mutex> lock(mOwnerLock);
    // An empty owner means nobody holds the name, so no sender matches.
    return !mBlueZOwner.empty() && mBlueZOwner == sender;
}

void LBluetooth::ReleaseObjects()
{
    std::unordered_map<std::string, std::shared_ptr<Adapter>> adapters;
    std::unordered_map<std::string, RCPtr<LDevice>> devices;
    RCPtr<LIBluetoothListener> listener;
    {
        // Swapping under the lock empties the model at once; the objects and the listener are then
        // let go outside it.
        const std::lock_guard<std::mutex> lock(mLock);
        adapters.swap(mAdapters);
        devices.swap(mDevices);
        listener = std::move(mListener);
    }
    // Released outside mLock, so anything that re-enters the model as the listener goes cannot
    // deadlock on it.
    listener = nullptr;
    for (auto& [path, device] : devices)
        device->Detach();
    devices.clear();
    for (auto& [path, adapter] : adapters)
        adapter->Detach();
    adapters.clear();
}

DBusHandlerResult LBluetooth::MessageFilter(DBusMessagePtr& message)
{
    DBusMessage* const raw = message.Get();
    // Only libdbus itself speaks on the local interface: the connection is lost.
    if (dbus_message_is_signal(raw, DBUS_INTERFACE_LOCAL, "Disconnected") &&
        dbus_message_has_path(raw, DBUS_PATH_LOCAL))
    {
        DebugTracer::Get().Trace(-1, "%s:%d lost the system bus: BlueZ's objects are gone", "MessageFilter", __LINE__);
        // ForgetObjects tells the listener of each device's removal and clears the recorded owner.
        ForgetObjects();
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    // The filter sees every message of the connection, also signals sent to
    // it directly, whatever the rule's sender says.
    const bool objectManager = dbus_message_is_signal(raw, kObjectManagerInterface, "InterfacesAdded") ||
                               dbus_message_is_signal(raw, kObjectManagerInterface, "InterfacesRemoved");
    // This drops InterfacesAdded and InterfacesRemoved from any sender other than BlueZ's owner.
    if (objectManager && !IsFromBlueZ(message))
    {
        const char* const sender = dbus_message_get_sender(raw);
        DebugTracer::Get().Trace(-1, "%s:%d ignored an object manager signal of %s", "MessageFilter", __LINE__,
                                 sender != nullptr ? sender : "nobody");
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    if (dbus_message_is_signal(raw, kObjectManagerInterface, "InterfacesAdded"))
    {
        DebugTracer::Get().Trace(-1, "%s:%d received BlueZ InterfacesAdded", "MessageFilter", __LINE__);
        DBusMessageIter reader;
        std::string path;
        // InterfacesAdded is (o a{sa{sv}}): the object path, then the properties of each
        // interface.
        if (dbus_message_iter_init(raw, &reader) && ConvertArg(&reader, path) && Next(&reader))
            HandleInterfacesAdded(path, ConvertDict<Properties>(&reader));
    }
    else if (dbus_message_is_signal(raw, kObjectManagerInterface, "InterfacesRemoved"))
    {
        DebugTracer::Get().Trace(-1, "%s:%d received BlueZ InterfacesRemoved", "MessageFilter", __LINE__);
        DBusMessageIter reader;
        std::string path;
        std::vector<std::string> interfaces;
        // InterfacesRemoved is (o as): the object path, then the names of the interfaces it lost.
        if (dbus_message_iter_init(raw, &reader) && ConvertArg(&reader, path) && Next(&reader) &&
            ConvertArg(&reader, interfaces))
            HandleInterfacesRemoved(path, interfaces);
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void LBluetooth::HandleInterfacesAdded(const std::string& path, const InterfaceMap& interfaces)
{
    // The path may have come as plain text: only an object path can name a
    // BlueZ object (and be subscribed to).
    if (!dbus_validate_path(path.c_str(), nullptr))
        return;

    // An object that carries both interfaces gets both an Adapter and an LDevice.
    if (interfaces.count(kAdapterInterface) != 0)
    {
        auto adapter = std::make_shared<Adapter>(this, path);
        // The GetAll inside Start is a blocking call, so the object is started before and outside
        // mLock.
        adapter->Start();
        bool inserted = false;
        {
            const std::lock_guard<std::mutex> lock(mLock);
            inserted = mAdapters.try_emplace(path, adapter).second;
        }
        // The known object stays; the new one goes.
        if (!inserted)
            adapter->Detach();
    }

    if (interfaces.count(kDeviceInterface) != 0)
    {
        RCPtr<LDevice> device = MakeRCPtr<LDevice>(this, path);
        device->Start();
        RCPtr<LDevice> stored;
        RCPtr<LIBluetoothListener> listener;
        {
            const std::lock_guard<std::mutex> lock(mLock);
            // try_emplace keeps the entry already listed. When both the listing and a signal
            // report the same path, the second object is detached, and OnDeviceAdded is called
            // again with the first one.
            stored = mDevices.try_emplace(path, device).first->second;
            listener = mListener;
        }
        if (stored.Get() != device.Get())
            device->Detach();
        // An object that was not stored loses its last reference here; its destructor's Retire
        // does nothing, since it is already detached.
        device = nullptr;
        if (!listener.IsNull())
            listener->OnDeviceAdded(RCPtr<LIBluetoothDevice>(stored));
    }
}

void LBluetooth::HandleInterfacesRemoved(const std::string& path, const std::vector<std::string>& interfaces)
{
    if (Contains(interfaces, kAgentManagerInterface))
        DebugTracer::Get().Trace(-1, "%s:%d BlueZ AgentManager has gone away!?", "HandleInterfacesRemoved", __LINE__);

    if (Contains(interfaces, kAdapterInterface))
    {
        std::shared_ptr<Adapter> adapter;
        {
            const std::lock_guard<std::mutex> lock(mLock);
            const auto found = mAdapters.find(path);
            if (found != mAdapters.end())
            {
                adapter = std::move(found->second);
                mAdapters.erase(found);
            }
        }
        if (adapter != nullptr)
            adapter->Detach();
    }

    if (Contains(interfaces, kDeviceInterface))
    {
        RCPtr<LDevice> device;
        RCPtr<LIBluetoothListener> listener;
        {
            const std::lock_guard<std::mutex> lock(mLock);
            const auto found = mDevices.find(path);
            // The device block comes last, so returning early skips nothing else.
            if (found == mDevices.end())
                return;
            device = found->second;
            listener = mListener;
        }
        // Told while the device is still listed.
        if (!listener.IsNull())
            listener->OnDeviceRemoved(RCPtr<LIBluetoothDevice>(device));
        // Detached before the list lets go, so that a delivery under way
        // never holds the last reference.
        device->Detach();
        const std::lock_guard<std::mutex> lock(mLock);
        const auto found = mDevices.find(path);
        // The lock was released meanwhile, and an InterfacesAdded for the same path may have
        // listed a new device; only the object removed here is erased.
        if (found != mDevices.end() && found->second.Get() == device.Get())
            mDevices.erase(found);
    }
}

//==============================================================================
void LBluetooth::ForgetObjects()
{
    // The paths are collected under the lock and removed outside it, because
    // HandleInterfacesRemoved takes mLock itself and calls the listener.
    std::vector<std::string> adapters;
    std::vector<std::string> devices;
    {
        const std::lock_guard<std::mutex> lock(mLock);
        for (const auto& [path, adapter] : mAdapters)
            adapters.push_back(path);
        for (const auto& [path, device] : mDevices)
            devices.push_back(path);
    }
    // Each device gets OnDeviceRemoved, as if BlueZ had removed it.
    for (const std::string& path : devices)
        HandleInterfacesRemoved(path, {kDeviceInterface});
    for (const std::string& path : adapters)
        HandleInterfacesRemoved(path, {kAdapterInterface});
    // Whoever owns the name on another bus, it is no one on this connection.
    const std::lock_guard<std::mutex> lock(mOwnerLock);
    mBlueZOwner.clear();
    // Marked as signalled, so an outstanding ReadBlueZOwner reply cannot restore an owner on a
    // lost connection.
    mOwnerSignalled = true;
}

std::vector<std::shared_ptr<LBluetooth::Adapter>> LBluetooth::GetAdapters() const
{
    // The shared pointers are copied, so callers loop and make blocking calls without mLock.
    std::vector<std::shared_ptr<Adapter>> adapters;
    const std::lock_guard<std::mutex> lock(mLock);
    adapters.reserve(mAdapters.size());
    for (const auto& [path, adapter] : mAdapters)
        adapters.push_back(adapter);
    return adapters;
}

bool LBluetooth::AnyAdapter(const char* property) const
{
    const std::lock_guard<std::mutex> lock(mLock);
    // Takes mLock, then each adapter's property lock, always in that order; with no adapters it
    // returns false.
    return std::any_of(mAdapters.begin(), mAdapters.end(),
                       [property](const auto& entry) { return entry.second->GetProperty(property, false); });
}

bool LBluetooth::HasAdapter()
{
    const std::lock_guard<std::mutex> lock(mLock);
    return !mAdapters.empty();
}

bool LBluetooth::IsPowered()
{
    return AnyAdapter("Powered");
}

bool LBluetooth::SetPowered(bool on)
{
    // Without the model's lock: each call waits for the dispatch thread, which
    // takes that lock for the object manager's signals.
    for (const std::shared_ptr<Adapter>& adapter : GetAdapters())
        adapter->SetProperty("Powered", on);
    // This reads the cache, which changes only when BlueZ's signal arrives.
    return IsPowered() == on;
}

bool LBluetooth::IsDiscovering()
{
    return AnyAdapter("Discovering");
}

bool LBluetooth::StartDiscovery()
{
    // For each adapter: Discoverable, then Pairable, then StartDiscovery, each a separate blocking
    // call.
    for (const std::shared_ptr<Adapter>& adapter : GetAdapters())
    {
        adapter->SetProperty("Discoverable", true);
        adapter->SetProperty("Pairable", true);
        adapter->CallMethod("StartDiscovery");
    }
    return IsDiscovering();
}

void LBluetooth::StopDiscovery()
{
    for (const std::shared_ptr<Adapter>& adapter : GetAdapters())
    {
        adapter->SetProperty("Discoverable", false);
        adapter->SetProperty("Pairable", false);
        adapter->CallMethod("StopDiscovery");
    }
}

std::vector<RCPtr<LIBluetoothDevice>> LBluetooth::GetDevices()
{
    std::vector<RCPtr<LIBluetoothDevice>> devices;
    const std::lock_guard<std::mutex> lock(mLock);
    devices.reserve(mDevices.size());
    for (const auto& [path, device] : mDevices)
        devices.emplace_back(device);
    return devices;
}

RCPtr<LIBluetoothDevice> LBluetooth::GetDevice(const String& address)
{
    // Walks a snapshot in the map's unordered order, reading each device's cached Address under
    // that device's lock.
    for (const RCPtr<LIBluetoothDevice>& device : GetDevices())
    {
        if (device->GetAddress() == address)
            return device;
    }
    return {};
}

void LBluetooth::SetListener(RCPtr<LIBluetoothListener> listener)
{
    // Declared before the lock guard, so the old listener is released after mLock is unlocked.
    RCPtr<LIBluetoothListener> previous;
    const std::lock_guard<std::mutex> lock(mLock);
    previous = std::move(mListener);
    mListener = std::move(listener);
}

void LBluetooth::GetListener(RCPtr<LIBluetoothListener>& listener)
{
    const std::lock_guard<std::mutex> lock(mLock);
    // Copies the counted reference under the lock, so the caller keeps the listener even if it is
    // replaced right after.
    listener = mListener;
}
} // namespace Vx::VB05

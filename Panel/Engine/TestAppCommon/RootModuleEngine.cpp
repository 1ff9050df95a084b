/*
 * Owns the device-control model at run time and keeps its notifications, connection state and
 * remote device list up to date. Start subscribes to change requests, creates the transport, cache
 * and root module, posts every value, and connects to the first device found. Value changes from
 * the root module reach PostParamValueChanges and are posted on the default centre. Connect and
 * Disconnect change the device fields under mLock; UpdateConnectionState then derives the state
 * from the transport, the pending request and auto-connect, and posts it when it changes. The
 * worker (Run) retries pending connections and tracks the remote device list, and it holds a
 * contained reference that it gives back when it ends.
 */
#include "Panel/Engine/TestAppCommon/RootModuleEngine.h"

#include "VxFramework/Notification/Holder.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace Vx
{
namespace
{
std::atomic<RootModuleEngineProvider>& Provider()
{
    // A function-local static is initialised on first use whatever the static initialisation
    // order; the atomic lets one thread install the provider while another reads it.
    static std::atomic<RootModuleEngineProvider> provider{nullptr};
    return provider;
}

bool SameDevices(const Array<Variant>& a, const Array<Variant>& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    for (std::uint32_t i = 0; i < a.GetCount(); ++i)
    {
        // The comparison is element by element, so the same devices in another order count as a
        // change.
        if (!(*a.GetAtConst(i) == *b.GetAtConst(i)))
            return false;
    }
    return true;
}

void CopyDevices(const Array<Variant>& from, Array<Variant>& to)
{
    // The destination is emptied first so that it ends as an exact copy.
    to.SetCount(0);
    for (std::uint32_t i = 0; i < from.GetCount(); ++i)
        to.Add(*from.GetAtConst(i));
}
} // namespace

void SetRootModuleEngineProvider(RootModuleEngineProvider provider) noexcept
{
    Provider().store(provider);
}

RCPtr<LRootModuleEngine> LRootModuleEngine::GetInstance()
{
    const RootModuleEngineProvider provider = Provider().load();
    // With no provider installed, the call asserts and returns null.
    if (provider == nullptr)
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    return provider();
}

LRootModuleEngine::LRootModuleEngine(TickSource ticks) : mTicks(ticks) {}

LRootModuleEngine::~LRootModuleEngine()
{
    // Destroying the engine while the worker runs is only reported.
    if (mThreader.IsRunning())
        VX_ASSERT_FALSE();
    // The root module is told to stop receiving before the engine's members are released.
    if (mRootModule != nullptr)
        mRootModule->StopReceiving();
}

RCPtr<LDeviceCommunicationInterface> LRootModuleEngine::CreateTransport()
{
    return MakeRCPtr<LDeviceCommunicationInterface>();
}

VX_NOTIFICATION_HANDLER_CHAIN(LRootModuleEngine, LNotificationClient, mHandler, mStarted)

VxRESULT LRootModuleEngine::RemoveContainedReferences()
{
    // The worker is stopped before the distributors are left, since Run still reads the engine's
    // members and gives back its contained reference only at its end.
    WaitForWorkerStop();
    return LNotificationClient::RemoveContainedReferences();
}

VxRESULT LRootModuleEngine::Start(std::int32_t firstParamID)
{
    // A handler table that cannot be made asserts and returns VXR_E_FAIL, whereas a missing centre
    // or a failed registration below throws.
    mHandler = MakeHandlerTable(this, std::nothrow);
    if (mHandler == nullptr)
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const RCPtr<LNotificationCenter> center =
        LNotificationCenterManager::GetInstance()->GetCenter(LNotificationCenterManager::GetDefaultCenterName());
    if (center == nullptr)
        ThrowFailedResult(VXR_E_INVALIDARG, __FILE__, __LINE__);
    if (Failed(mHandler->Register(&LRootModuleEngine::OnParamModuleChangeRequest,
                                  RCPtr<LNotificationDistributor>(center), Nid::kParamModuleChangeReq, 0)))
        ThrowFailedResult(VXR_E_FAIL, __FILE__, __LINE__);

    mTransport = CreateTransport();
    mCache = MakeRCPtr<LParamCache>(LRootModule::kParamCount);
    Array<Variant> devices;
    // A negative Initialize result marks the library as missing: no devices are searched, the root
    // module is created in that mode, and HasLibrary reports false.
    mNoLibrary = mTransport->Initialize() < 0;
    if (!mNoLibrary)
        mTransport->FindDevices(Array<GUID>(), devices);

    mRootModule = LRootModule::Create(mNoLibrary);
    mRootModule->AttachToEngine(&LRootModuleEngine::PostParamValueChanges, this, mCache, mTransport, firstParamID);
    mStarted = true;

    ParamRanges ranges;
    // A single range covers every parameter from the root module's first ID; for example, first ID
    // 1000 covers 1000 through 1000 + kParamCount - 1.
    const ParamRange all{mRootModule->GetFirstParamID(), static_cast<std::int32_t>(LRootModule::kParamCount)};
    ranges.Assign(&all, 1);
    ParamDescriptors descriptors;
    descriptors.AssignFromRanges(ranges);
    PostAllValues(descriptors);

    // Only the first device found is tried, and without keepTrying, so a failed connect just
    // clears the current device.
    if (!mNoLibrary && devices.GetCount() > 0)
        Connect(*devices.GetAt(0), false);
    return VXR_OK;
}

void LRootModuleEngine::PostAllValues(const ParamDescriptors& descriptors)
{
    Array<ParamValue> values;
    const std::uint32_t count = descriptors.GetEntryCount();
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // ParamValue(-1) stays as the descriptor when an entry is not a two-element array, and its
        // value is still read and posted.
        ParamValue value(-1);
        Variant entry;
        // Each entry is expected to be an array of [id, key].
        if (descriptors.GetArrayElement(i, entry) == 0 && entry.GetTag() == Variant::T_ARRAY &&
            entry.GetArrayCount() == 2)
        {
            Variant id;
            entry.GetArrayElement(0, id);
            entry.GetArrayElement(1, value.mDescriptor.mKey);
            value.mDescriptor.mParamID = id.GetInt32();
        }
        mRootModule->GetParamValue(value.mDescriptor, value.mValue);
        values.Add(value);
    }
    PostParamValueChanges(values);
}

// This static trampoline receives as engine the pointer given to AttachToEngine; a null pointer is
// ignored.
void LRootModuleEngine::PostParamValueChanges(void* engine, const Array<ParamValue>& changes)
{
    if (engine != nullptr)
        static_cast<LRootModuleEngine*>(engine)->PostParamValueChanges(changes);
}

void LRootModuleEngine::PostParamValueChanges(const Array<ParamValue>& changes)
{
    const std::uint32_t count = changes.GetCount();
    if (count == 0)
        return;
    // For example, two changes give two LParamPair posts, while three give one LParamValuesWrapper
    // holding all of them.
    if (count <= 2)
    {
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const ParamValue& change = *changes.GetAtConst(i);
            Post(Nid::kParamModuleStateChange, MakeRCPtr<LParamPair>(change.mDescriptor, change.mValue));
        }
        return;
    }
    const RCPtr<LParamValuesWrapper> list = MakeRCPtr<LParamValuesWrapper>();
    list->Assign(changes.GetDataConst(), count);
    Post(Nid::kParamModuleStateChange, list);
}

NotificationHandlerResultCode
LRootModuleEngine::OnParamModuleChangeRequest(const RCPtr<LNotificationDistributor>&,
                                              const ConstRCPtr<LNotification>& notification)
{
    // Only an LParamPair payload is handled; any other payload asserts. Both paths return 1.
    const auto* request = dynamic_cast<const LParamPair*>(notification->GetParam().Get());
    if (request == nullptr)
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    SetParamValue(request->GetKey(), request->GetValue());
    return 1;
}

VxRESULT LRootModuleEngine::SetParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    if (mState.load() != kConnected || mRootModule == nullptr)
    {
        DebugTracer::Get().Trace(1, "LRootModuleEngine::SetParamValue failed because device is not connected.");
        return VXR_E_FAIL;
    }
    const VxRESULT result = mRootModule->SetParamValue(descriptor, value);
    // A failing write may mean the device went away, so the state is recomputed and posted if it
    // changed.
    if (result < 0)
    {
        DebugTracer::Get().Trace(1, "LRootModuleEngine::SetParamValue failed. - Updating Connection State.");
        UpdateConnectionState();
    }
    return result;
}

VxRESULT LRootModuleEngine::GetParamValue(const ParamDescriptor& descriptor, Variant& value)
{
    if (mRootModule == nullptr)
    {
        // The value is cleared so that callers never keep stale content.
        value.Clear();
        return VXR_E_FAIL;
    }
    return mRootModule->GetParamValue(descriptor, value);
}

std::int32_t LRootModuleEngine::GetFirstParamID() const
{
    return mRootModule != nullptr ? mRootModule->GetFirstParamID() : 0;
}

VxRESULT LRootModuleEngine::GetDeviceInfo(const Variant& device, DeviceInfo& info)
{
    return mTransport != nullptr ? mTransport->GetDeviceInfo(device, info) : VXR_E_FAIL;
}

LRootModuleEngine::DeviceConnectionState LRootModuleEngine::GetConnectionState()
{
    // The lock orders this read with UpdateConnectionState and Run, which change mState under the
    // same lock.
    const ScopedLock lock(mLock);
    return mState.load();
}

void LRootModuleEngine::GetCurrentDevice(Variant& device)
{
    const ScopedLock lock(mLock);
    device = mCurrentDevice;
}

void LRootModuleEngine::SetAutoConnect(bool autoConnect)
{
    // Enabling only sets the flag; UpdateConnectionState acts on it the next time it runs.
    if (autoConnect)
    {
        mAutoConnect = true;
        return;
    }
    mAutoConnect = false;
    // Disabling drops the remembered device only while the worker runs; otherwise it stays until
    // the next Disconnect clears it.
    if (mThreader.IsRunning())
    {
        const ScopedLock lock(mLock);
        mAutoConnectDevice.Clear();
    }
}

VxRESULT LRootModuleEngine::GetParamValues(const ParamRange& range, Array<ParamValue>& values, std::int32_t startIndex)
{
    // A negative startIndex starts a new list from slot 0; otherwise the range is written from
    // startIndex on.
    if (startIndex < 0)
    {
        values.SetCount(0);
        startIndex = 0;
    }
    if (range.mCount <= 0)
        return VXR_OK;
    const auto start = static_cast<std::uint32_t>(startIndex);
    const auto count = static_cast<std::uint32_t>(range.mCount);
    // A count beyond the tree is a caller's fault: the list stays as it was.
    if (count > LRootModule::kParamCount || start > LRootModule::kParamCount)
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    // For example, an empty list with start 3 and count 2 grows to 5 slots, and slots 0 to 2 keep
    // their default values.
    if (values.GetCount() < start + count)
        values.SetCount(start + count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        ParamValue& value = *values.GetAt(start + i);
        // IDs follow on from the range's first ID, and the addition is done unsigned.
        value = ParamValue(static_cast<std::int32_t>(static_cast<std::uint32_t>(range.mFirstParamID) + i));
        GetParamValue(value.mDescriptor, value.mValue);
    }
    return VXR_OK;
}

VxRESULT LRootModuleEngine::RequestParamValue(const ParamDescriptor& descriptor)
{
    // Nothing in the system asks for single values this way.
    VX_ASSERT_FALSE();
    const ScopedLock lock(mLock);
    // A binary search for the first pending descriptor not less than the request keeps
    // mPendingRequests sorted and free of duplicates: an equal entry is overwritten, and any other
    // request is inserted at that spot.
    std::uint32_t low = 0;
    std::uint32_t high = mPendingRequests.GetCount();
    while (low < high)
    {
        const std::uint32_t middle = low + (high - low) / 2;
        if (*mPendingRequests.GetAt(middle) < descriptor)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < mPendingRequests.GetCount() && !(descriptor < *mPendingRequests.GetAt(low)))
        *mPendingRequests.GetAt(low) = descriptor;
    else
        mPendingRequests.Insert(low, descriptor);

    // The unsigned difference stays correct when the tick count wraps. Within kRequestIntervalMs
    // of the last send, or while not connected, the request is only queued and VXR_NOTHING_DONE
    // comes back.
    const std::uint32_t now = mTicks();
    if (mState.load() != kConnected || now - mLastRequestTime <= kRequestIntervalMs)
        return VXR_NOTHING_DONE;
    mLastRequestTime = now;
    ParamDescriptors pending;
    pending.Assign(mPendingRequests.GetDataConst(), mPendingRequests.GetCount());
    // Every pending descriptor goes out in one request, and a negative transport result is passed
    // back.
    const std::int32_t sent = mTransport->RequestParamValues(pending);
    return sent < 0 ? sent : VXR_OK;
}

bool LRootModuleEngine::IsDeviceAvailable(const Variant& device)
{
    // A T_NONE device is a cleared device, so the transport is not asked about it.
    if (device.GetTag() == Variant::T_NONE || mTransport == nullptr)
        return false;
    DeviceInfo info;
    if (mTransport->GetDeviceInfo(device, info) < 0)
        return false;
    return info.IsAvailable();
}

bool LRootModuleEngine::HasCurrentDevice()
{
    const ScopedLock lock(mLock);
    return IsDeviceAvailable(mCurrentDevice);
}

void LRootModuleEngine::UpdateConnectionState()
{
    const ScopedLock lock(mLock);
    // The states are checked in priority order: a connected transport, then a requested
    // connection, then auto-connect; anything else is kNotConnected.
    DeviceConnectionState state = kNotConnected;
    if (mTransport != nullptr && mTransport->IsDeviceConnected())
    {
        state = kConnected;
    }
    else if (mConnectRequested)
    {
        state = kConnectionRequested;
        if (!IsDeviceAvailable(mCurrentDevice))
            VX_ASSERT_FALSE();
    }
    else if (mAutoConnect)
    {
        if (IsDeviceAvailable(mCurrentDevice))
        {
            // While still connected, the current device is remembered as the auto-connect target,
            // so losing the connection later gives kAutoConnectPending as long as that device
            // stays available.
            if (mState.load() == kConnected)
                mAutoConnectDevice = mCurrentDevice;
            state = mAutoConnectDevice.GetTag() != Variant::T_NONE ? kAutoConnectPending : kNotConnected;
        }
    }
    // The state is posted only when it changes, so the worker's repeated calls post nothing new.
    if (state != mState.load())
    {
        mState = state;
        PostConnectionState(state);
    }
}

VxRESULT LRootModuleEngine::Connect(const Variant& device, bool keepTrying)
{
    // mConnecting keeps the inner Disconnect from updating the state or stopping the worker; both
    // happen once at the end.
    mConnecting = true;
    Disconnect();
    std::int32_t result = VXR_E_FAIL;
    bool startWorker = false;
    {
        const ScopedLock lock(mLock);
        // On success, the device is kept and the worker started if the device is available. A
        // failure with keepTrying records a request that the worker retries, and any other failure
        // clears the device.
        result = mRootModule->ConnectDevice(device);
        if (result >= 0)
        {
            mCurrentDevice = device;
            startWorker = IsDeviceAvailable(device);
        }
        else if (keepTrying)
        {
            if (IsDeviceAvailable(device))
            {
                mConnectRequested = true;
                mCurrentDevice = device;
                startWorker = true;
            }
            else
            {
                VX_ASSERT_FALSE();
            }
        }
        else
        {
            mCurrentDevice.Clear();
        }
    }
    // Outside the lock: a stopping worker may still wait for it, and starting
    // waits for that worker's end.
    if (startWorker)
        StartWorker();
    mConnecting = false;
    UpdateConnectionState();
    StopWorkerIfIdle();
    return result;
}

VxRESULT LRootModuleEngine::Disconnect()
{
    std::int32_t result = VXR_E_FAIL;
    {
        const ScopedLock lock(mLock);
        mConnectRequested = false;
        mAutoConnectDevice.Clear();
        mCurrentDevice.Clear();
        if (mTransport != nullptr)
            result = mTransport->DisconnectDevice();
    }
    // During Connect these two steps are left to Connect's own end.
    if (!mConnecting)
    {
        UpdateConnectionState();
        StopWorkerIfIdle();
    }
    return result;
}

VxRESULT LRootModuleEngine::StartWorker()
{
    // A running worker that has not been asked to stop is reused; one that is stopping is waited
    // out before a new start.
    if (mThreader.IsRunning())
    {
        if (!mStopRequested)
            return VXR_NOTHING_DONE;
        if (!WaitForWorkerStop())
        {
            VX_ASSERT_FALSE();
            return VXR_E_FAIL;
        }
    }
    mStopRequested = false;
    // The threader's reference is the engine's own from the moment it takes
    // it: an application that lets the engine go before the worker has begun
    // still stops it.
    AdjustContainedRefCount(1);
    const VxRESULT triggered = mThreader.Trigger(RCPtr<LThreadWorker>(this), nullptr, 5);
    if (Failed(triggered))
    {
        // On failure, the reference is given back and the worker is marked as stopped, so that
        // later StartWorker and StopWorkerIfIdle calls see no worker.
        AdjustContainedRefCount(-1);
        mStopRequested = true;
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    return VXR_OK;
}

bool LRootModuleEngine::WaitForWorkerStop()
{
    if (!mThreader.IsRunning())
        return true;
    mStopRequested = true;
    // The wait polls every 1 ms up to kStopPolls times, about 10 s in all, and reports false if
    // the worker is still running.
    for (std::int32_t poll = 0; poll < kStopPolls && mThreader.IsRunning(); ++poll)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !mThreader.IsRunning();
}

void LRootModuleEngine::StopWorkerIfIdle()
{
    // The worker is kept while the remote list is on, while a connect is in progress, or when it
    // is already stopping.
    if (!mThreader.IsRunning() || mStopRequested || mRemoteListEnabled || mConnecting)
        return;
    const DeviceConnectionState state = mState.load();
    // The worker stops when nothing is connected or pending, or when the connected device is no
    // longer available; the pending states keep it alive for retries.
    if (state == kNotConnected || (state == kConnected && !HasCurrentDevice()))
        mStopRequested = true;
}

VxRESULT LRootModuleEngine::SetRemoteDeviceListEnabled(bool enabled)
{
    if (mRemoteListEnabled == enabled)
        return VXR_OK;
    mRemoteListEnabled = enabled;
    if (!enabled)
    {
        StopWorkerIfIdle();
        return VXR_OK;
    }
    // The listing is probed once with a zero timeout; a failing probe leaves the list disabled and
    // starts no worker.
    if (!mRemoteListProbed)
    {
        Array<Variant> scratch;
        mFirstListingResult =
            mTransport != nullptr ? mTransport->WaitForDeviceListChange(Array<GUID>(), scratch, 0) : VXR_E_FAIL;
        mRemoteListProbed = true;
    }
    const std::int32_t remembered = mFirstListingResult.value_or(VXR_E_FAIL);
    if (remembered < 0)
    {
        mRemoteListEnabled = false;
        return remembered;
    }
    StartWorker();
    return remembered;
}

VxRESULT LRootModuleEngine::GetRemoteDevices(Array<Variant>& devices)
{
    // While the list is enabled the worker keeps mRemoteDevices current, so a copy is enough;
    // otherwise a zero-timeout query fetches the list now and stores it.
    if (mRemoteListEnabled)
    {
        const ScopedLock lock(mLock);
        CopyDevices(mRemoteDevices, devices);
        return VXR_OK;
    }
    if (mTransport == nullptr)
        return VXR_E_FAIL;
    Array<Variant> scratch;
    const std::int32_t listed = mTransport->WaitForDeviceListChange(Array<GUID>(), scratch, 0);
    if (listed < 0)
        return listed;
    const ScopedLock lock(mLock);
    CopyDevices(scratch, mRemoteDevices);
    CopyDevices(mRemoteDevices, devices);
    return VXR_OK;
}

std::int32_t LRootModuleEngine::ThreadMain(RCPtr<LRefCountedObject>&)
{
    return Run();
}

StringT<char, unsigned short> LRootModuleEngine::ToString() const
{
    return StringT<char, unsigned short>("LRootModuleEngine");
}

std::int32_t LRootModuleEngine::Run()
{
    Array<Variant> local;
    std::int32_t waits = 0;
    bool repeatListing = false;
    // Each pass retries any pending connection, then either sleeps, does a full listing, or waits
    // for a list change.
    while (!mStopRequested)
    {
        if (HasCurrentDevice())
        {
            UpdateConnectionState();
            const ScopedLock lock(mLock);
            const DeviceConnectionState state = mState.load();
            if (state == kConnectionRequested || state == kAutoConnectPending)
            {
                // The device is copied and connected while mLock is held, so Connect and
                // Disconnect cannot change it in between.
                const Variant device = state == kConnectionRequested ? mCurrentDevice : mAutoConnectDevice;
                if (device.GetTag() != Variant::T_NONE && mRootModule->ConnectDevice(device) >= 0)
                {
                    if (state == kConnectionRequested)
                        mConnectRequested = false;
                    else
                        mAutoConnectDevice.Clear();
                    mState = kConnected;
                    PostConnectionState(kConnected);
                }
            }
        }

        if (!mRemoteListEnabled)
        {
            SleepUnlessStopped(kWorkerPeriodMs);
            continue;
        }

        // A full listing runs once more than kChangeWaitsPerListing change waits have passed (the
        // eighth pass with 7), or right away when the last listing returned 1.
        if (waits > kChangeWaitsPerListing || repeatListing)
        {
            local.SetCount(0);
            const std::int32_t listed = mTransport->FindRemoteDevices(Array<GUID>(), local);
            // A stop during the listing discards its result.
            if (mStopRequested)
            {
                waits = 0;
                continue;
            }
            if (listed >= 0)
            {
                // A result of 1 makes the next pass list again instead of waiting.
                repeatListing = listed == 1;
                bool changed = false;
                {
                    const ScopedLock lock(mLock);
                    if (!SameDevices(local, mRemoteDevices))
                    {
                        CopyDevices(local, mRemoteDevices);
                        changed = true;
                    }
                }
                if (changed)
                    PostRemoteDeviceCount(local.GetCount());
            }
            SleepUnlessStopped(kWorkerPeriodMs);
            waits = 0;
            continue;
        }

        {
            const ScopedLock lock(mLock);
            CopyDevices(mRemoteDevices, local);
        }
        ++waits;
        const std::int32_t waited = mTransport->WaitForDeviceListChange(Array<GUID>(), local, kWorkerPeriodMs);
        // A result of 0 means local now holds a changed list, which is mirrored and its count
        // posted.
        if (waited == 0 && !mStopRequested)
        {
            {
                const ScopedLock lock(mLock);
                CopyDevices(local, mRemoteDevices);
            }
            PostRemoteDeviceCount(local.GetCount());
        }
        else if (waited < 0)
        {
            // A failing library would otherwise be asked again at once.
            SleepUnlessStopped(kWorkerPeriodMs);
        }
        repeatListing = false;
    }
    // This gives back the reference that StartWorker took for the worker.
    AdjustContainedRefCount(-1);
    return 0;
}

void LRootModuleEngine::SleepUnlessStopped(std::uint32_t milliseconds)
{
    // For example, 1500 ms is up to 150 sleeps of 10 ms, so a stop is seen within about 10 ms.
    for (std::uint32_t slept = 0; slept < milliseconds && !mStopRequested; slept += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void LRootModuleEngine::Post(const char* id, const RCPtr<LRefCountedObject>& payload)
{
    const RCPtr<LNotificationCenter> center =
        LNotificationCenterManager::GetInstance()->FindCenter(LNotificationCenterManager::GetDefaultCenterName());
    // A missing centre or a failed post only asserts, and the notification is dropped.
    if (center == nullptr || Failed(center->PostNotification(id, payload)))
        VX_ASSERT_FALSE();
}

void LRootModuleEngine::PostConnectionState(DeviceConnectionState state)
{
    Post(Nid::kDeviceConnectionStateChange, MakeRCPtr<LHolder<DeviceConnectionState>>(state));
}

void LRootModuleEngine::PostRemoteDeviceCount(std::uint32_t count)
{
    Post(Nid::kRemoteDeviceListChange, MakeRCPtr<LHolder<unsigned int>>(count));
}
} // namespace Vx

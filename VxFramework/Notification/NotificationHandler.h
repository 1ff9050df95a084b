#pragma once

#include "VxFramework/Notification/NotificationClient.h"
#include "VxFramework/Notification/NotificationDistributor.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <type_traits>

namespace Vx
{
// Key of a handler table: a distributor (null for notifications handed to the
// owner directly) and an interned id.
class Receivable
{
public:
    Receivable(const RCPtr<LNotificationDistributor>& distributor, const char* id)
        : mDistributor(distributor.Get()), mId(InternNotificationId(id))
    {
    }
    virtual ~Receivable() = default;
    Receivable(const Receivable&) = default;
    Receivable& operator=(const Receivable&) = default;

    LNotificationDistributor* GetDistributor() const noexcept { return mDistributor; }
    const char* GetId() const noexcept { return mId; }

    bool operator==(const Receivable& other) const noexcept
    {
        return mDistributor == other.mDistributor && mId == other.mId;
    }
    // By distributor address, then by id address.
    bool operator<(const Receivable& other) const noexcept
    {
        const std::less<const void*> less;
        if (mDistributor != other.mDistributor)
            return less(mDistributor, other.mDistributor);
        return less(mId, other.mId);
    }

private:
    LNotificationDistributor* mDistributor;
    const char* mId;
};

// Maps the (distributor, id) pairs an owner registered to the owner's member
// functions.  No lock: used on the thread that owns the owner.  T derives
// (virtually) from LNotificationClient; the table points back to it without a
// reference.
template <class T>
class LNotificationHandler : public virtual LRefCountedObject
{
public:
    using Handler = NotificationHandlerResultCode (T::*)(const RCPtr<LNotificationDistributor>& from,
                                                         const ConstRCPtr<LNotification>& notification);

    explicit LNotificationHandler(T* owner) : mOwner(owner) {}
    LNotificationHandler(const LNotificationHandler&) = delete;
    LNotificationHandler& operator=(const LNotificationHandler&) = delete;
    // Unregisters nothing: the owner's own teardown does that.
    ~LNotificationHandler() override { mOwner = nullptr; }

    // 0 registered (an existing entry keeps its first handler; the flags are
    // updated); VXR_E_INVALIDARG null distributor; VXR_E_FAIL the client
    // registration failed.
    VxRESULT Register(Handler handler, const RCPtr<LNotificationDistributor>& distributor, const char* id,
                      std::uint32_t flags)
    {
        if (distributor.IsNull())
            return VXR_E_INVALIDARG;
        const char* const interned = Client().LNotificationClient::Register(distributor, id, flags);
        if (interned == nullptr)
            return VXR_E_FAIL;
        mHandlers.emplace(Receivable(distributor, interned), handler);
        return VXR_OK;
    }

    // Register, throwing the failed-result exception on failure.
    void RegisterOrThrow(Handler handler, const RCPtr<LNotificationDistributor>& distributor, const char* id,
                         std::uint32_t flags)
    {
        VX_THROW_IF_FAILED(Register(handler, distributor, id, flags));
    }

    // An entry without a distributor, for notifications the owner is handed
    // directly (by itself, hot keys, menus): no client registration is made.
    // 0, or VXR_E_INVALIDARG for an id that does not intern.
    VxRESULT RegisterLocal(Handler handler, const char* id)
    {
        const Receivable key(nullptr, id);
        if (key.GetId() == nullptr)
            return VXR_E_INVALIDARG;
        mHandlers.emplace(key, handler);
        return VXR_OK;
    }

    // The client's unregistration result when the table had an entry;
    // VXR_E_FAIL when it had none.  For an entry without a distributor only
    // the entry goes.
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& distributor, const char* id)
    {
        if (distributor.IsNull())
            return RemoveEntry(distributor, id) ? VXR_OK : VXR_E_FAIL;
        const VxRESULT result = Client().LNotificationClient::Unregister(distributor, id);
        return RemoveEntry(distributor, id) ? result : VXR_E_FAIL;
    }

    // Whether an entry was erased.
    bool RemoveEntry(const RCPtr<LNotificationDistributor>& distributor, const char* id)
    {
        return mHandlers.erase(Receivable(distributor, id)) > 0;
    }

    // 0 with the handler and the registration's flags (0 for an entry without
    // a distributor); VXR_E_FAIL when there is no entry or no registration.
    VxRESULT GetRegistration(const RCPtr<LNotificationDistributor>& distributor, const char* id, Handler& handler,
                             std::uint32_t& flags)
    {
        const auto found = mHandlers.find(Receivable(distributor, id));
        if (found == mHandlers.end())
            return VXR_E_FAIL;
        handler = found->second;
        if (distributor.IsNull())
        {
            flags = 0;
            return VXR_OK;
        }
        return distributor->GetClientFlags(RCPtr<LNotificationReceiver>(&Client()), id, flags);
    }

    // The handler's result; 0 when no entry matches, so that the owner may
    // pass the notification on to its base class.
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification)
    {
        if (notification.IsNull() || mOwner == nullptr)
            return 0;
        const auto found = mHandlers.find(Receivable(from, notification->GetId()));
        if (found == mHandlers.end())
            return 0;
        return (mOwner->*(found->second))(from, notification);
    }

    std::size_t GetEntryCount() const noexcept { return mHandlers.size(); }

    // Takes one registration away for the life of the scope and puts it back
    // at its end, so that a handler does not see what its owner is about to
    // cause.
    class SuspendRegistration
    {
    public:
        SuspendRegistration(const RCPtr<LNotificationHandler>& table, const RCPtr<LNotificationDistributor>& distributor,
                            const char* id)
            : mTable(table), mDistributor(distributor), mId(InternNotificationId(id)),
              mUncaught(std::uncaught_exceptions())
        {
            VX_THROW_IF_NULL(mTable.Get(), "SuspendRegistration");
            VX_THROW_IF_FAILED(mTable->GetRegistration(mDistributor, mId, mHandler, mFlags));
            VX_THROW_IF_FAILED(mTable->Unregister(mDistributor, mId));
        }

        // Throws when the registration cannot be restored, unless the scope
        // is being left by an exception already: throwing then would end the
        // process, so the failure is reported through the assertion hook.
        ~SuspendRegistration() noexcept(false)
        {
            const VxRESULT result = mDistributor.IsNull() ? mTable->RegisterLocal(mHandler, mId)
                                                          : mTable->Register(mHandler, mDistributor, mId, mFlags);
            mDistributor = nullptr;
            mTable = nullptr;
            if (Succeeded(result))
                return;
            if (std::uncaught_exceptions() > mUncaught)
            {
                DebugTracer::Get().Trace(1, "SuspendRegistration: restoring %s failed: %s", mId,
                                         FormatResultCode(result).c_str());
                VX_ASSERT_FALSE();
                return;
            }
            ThrowFailedResult(result, __FILE__, __LINE__);
        }

        SuspendRegistration(const SuspendRegistration&) = delete;
        SuspendRegistration& operator=(const SuspendRegistration&) = delete;

    private:
        RCPtr<LNotificationHandler> mTable;
        RCPtr<LNotificationDistributor> mDistributor;
        const char* mId;
        std::uint32_t mFlags = 0;
        Handler mHandler = nullptr;
        int mUncaught;
    };

private:
    LNotificationClient& Client() const { return *mOwner; }

    T* mOwner;
    std::map<Receivable, Handler> mHandlers;
};

// ---- The owner's side of a table ---------------------------------------------------
//
// What every owner of a table writes the same way: creating it, and the
// Receive and Unregister overrides that put it in front of the base class's.
//
// The chain: the own table first, while it exists and the owner is ready
// (a control once it is created, an engine once it is started); a non-zero
// result ends the dispatch; otherwise, and when the table is missing or the
// owner is not ready, the notification goes to Base::Receive, so that a
// handler that returns 0 lets the base class handle it too.  Unregister takes
// the entry out of the own table, when there is one, and then calls
// Base::Unregister, which ends the client registration and the base's own
// entry.  Base (NextInChain in the templates) is the class whose overrides come
// next, called without virtual dispatch; Owner the class the table belongs to.
// The template parameter is not named Base: in `owner.Base::Receive` clang
// looks Base up in the owner's class first, where a class named Base (or one
// deriving from it) finds itself, and the call recurses.
//
// The locked variant is for an owner whose table a worker thread reaches
// while the owner changes it: the lookup and the removal take the owner's
// mutex; the handler runs without it, so that a handler may take locks that
// the delivering thread holds around the delivery.
//
// A chain may go past the owner's direct base to a base further up, named
// with VX_NOTIFICATION_HANDLER_CHAIN_PAST, for an owner that takes the direct
// base's behaviour but not its notification handling (a panel that takes no
// part in its parent's sibling keys, say): the tables of the classes passed
// over are not consulted for the owner's notifications, nor emptied by its
// Unregister.  The plain chain refuses a base that is not the direct one, so
// that a skip is never made by a slip.
//
// Creation follows operator new: MakeHandlerTable throws std::bad_alloc when
// memory runs out; with std::nothrow it returns null, for an owner that
// reports the failure its own way.

template <class Owner>
RCPtr<LNotificationHandler<Owner>> MakeHandlerTable(Owner* owner)
{
    return RCPtr<LNotificationHandler<Owner>>(new LNotificationHandler<Owner>(owner));
}

template <class Owner>
RCPtr<LNotificationHandler<Owner>> MakeHandlerTable(Owner* owner, const std::nothrow_t&) noexcept
{
    return RCPtr<LNotificationHandler<Owner>>(new (std::nothrow) LNotificationHandler<Owner>(owner));
}

template <class NextInChain, class Owner>
NotificationHandlerResultCode ReceiveThroughTable(Owner& owner, const RCPtr<LNotificationHandler<Owner>>& table,
                                                  bool ready, const RCPtr<LNotificationDistributor>& from,
                                                  const ConstRCPtr<LNotification>& notification)
{
    if (ready && !table.IsNull())
    {
        const NotificationHandlerResultCode result = table->Receive(from, notification);
        if (result != 0)
            return result;
    }
    return owner.NextInChain::Receive(from, notification);
}

template <class NextInChain, class Owner>
VxRESULT UnregisterThroughTable(Owner& owner, const RCPtr<LNotificationHandler<Owner>>& table,
                                const RCPtr<LNotificationDistributor>& from, const char* id)
{
    if (!table.IsNull())
        table->RemoveEntry(from, id);
    return owner.NextInChain::Unregister(from, id);
}

template <class NextInChain, class Owner, class Mutex>
NotificationHandlerResultCode ReceiveThroughLockedTable(Owner& owner, const RCPtr<LNotificationHandler<Owner>>& table,
                                                        Mutex& mutex, const RCPtr<LNotificationDistributor>& from,
                                                        const ConstRCPtr<LNotification>& notification)
{
    typename LNotificationHandler<Owner>::Handler handler = nullptr;
    if (!notification.IsNull() && !table.IsNull())
    {
        const std::lock_guard<Mutex> lock(mutex);
        std::uint32_t flags = 0;
        if (Failed(table->GetRegistration(from, notification->GetId(), handler, flags)))
            handler = nullptr;
    }
    if (handler != nullptr)
    {
        const NotificationHandlerResultCode result = (owner.*handler)(from, notification);
        if (result != 0)
            return result;
    }
    return owner.NextInChain::Receive(from, notification);
}

template <class NextInChain, class Owner, class Mutex>
VxRESULT UnregisterThroughLockedTable(Owner& owner, const RCPtr<LNotificationHandler<Owner>>& table, Mutex& mutex,
                                      const RCPtr<LNotificationDistributor>& from, const char* id)
{
    if (!table.IsNull())
    {
        const std::lock_guard<Mutex> lock(mutex);
        table->RemoveEntry(from, id);
    }
    return owner.NextInChain::Unregister(from, id);
}

#if defined(__GNUC__) && !defined(__clang__)
namespace Detail
{
template <class... Bases>
struct BaseList
{
};
template <class T>
struct DirectBasesOf
{
    using type = BaseList<__direct_bases(T)...>;
};
template <class Base, class List>
struct ListHolds;
template <class Base, class... Bases>
struct ListHolds<Base, BaseList<Bases...>> : std::bool_constant<(std::is_same_v<Base, Bases> || ...)>
{
};
} // namespace Detail
#endif

// Whether Base is one of Derived's direct bases.  GCC's __direct_bases
// answers; clang has no such builtin, and there only a proper base is asked
// for, so that a skip is caught by the GCC builds (release, armhf).
template <class Base, class Derived>
struct IsDirectBaseOf
#if defined(__GNUC__) && !defined(__clang__)
    : Detail::ListHolds<Base, typename Detail::DirectBasesOf<Derived>::type>
#else
    : std::bool_constant<std::is_base_of_v<Base, Derived> && !std::is_same_v<Base, Derived>>
#endif
{
};
} // namespace Vx

// Defines Owner::Receive and Owner::Unregister, declared in Owner as the
// overrides of the receiver slots, as the chain through the table member to
// Base, Owner's direct base; ready is evaluated inside Owner::Receive.
#define VX_NOTIFICATION_HANDLER_CHAIN(Owner, Base, table, ready)                                                       \
    static_assert(::Vx::IsDirectBaseOf<Base, Owner>::value,                                                            \
                  #Base " is not a direct base of " #Owner ": name a skip with VX_NOTIFICATION_HANDLER_CHAIN_PAST");   \
    VX_NOTIFICATION_HANDLER_CHAIN_DEFINE(Owner, Base, table, ready)

// The chain of an owner that goes past DirectBase, its direct base, to
// ChainedBase, a base of DirectBase: the handling of DirectBase and of the
// classes between does not run for the owner.
#define VX_NOTIFICATION_HANDLER_CHAIN_PAST(Owner, DirectBase, ChainedBase, table, ready)                               \
    static_assert(::Vx::IsDirectBaseOf<DirectBase, Owner>::value, #DirectBase " is not a direct base of " #Owner);     \
    static_assert(::std::is_base_of_v<ChainedBase, DirectBase> && !::std::is_same_v<ChainedBase, DirectBase>,          \
                  #ChainedBase " is not a base of " #DirectBase);                                                      \
    VX_NOTIFICATION_HANDLER_CHAIN_DEFINE(Owner, ChainedBase, table, ready)

// The definitions both chains make.
#define VX_NOTIFICATION_HANDLER_CHAIN_DEFINE(Owner, Base, table, ready)                                                \
    ::Vx::NotificationHandlerResultCode Owner::Receive(const ::Vx::RCPtr<::Vx::LNotificationDistributor>& from,        \
                                                       const ::Vx::ConstRCPtr<::Vx::LNotification>& notification)      \
    {                                                                                                                  \
        return ::Vx::ReceiveThroughTable<Base>(*this, table, (ready), from, notification);                             \
    }                                                                                                                  \
    ::Vx::VxRESULT Owner::Unregister(const ::Vx::RCPtr<::Vx::LNotificationDistributor>& from, const char* id)          \
    {                                                                                                                  \
        return ::Vx::UnregisterThroughTable<Base>(*this, table, from, id);                                             \
    }

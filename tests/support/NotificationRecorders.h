#pragma once

// Clients that capture the notifications they are sent, for any test that
// listens to a distributor.

#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Notification/Holder.h"
#include "VxFramework/Notification/NotificationClient.h"
#include "VxFramework/Notification/NotificationDistributor.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace VxTest
{
// Records the notifications it is sent, in order, for the tests that listen
// to a control or any distributor:
// - mIds: the ids;
// - mEvents: each as the describer given at construction writes it (the id
//   alone without one; DescribeWithParam adds the parameter's text);
// - mHasParam: whether each carried a parameter;
// - mValues: the normalized value of each LValueParam parameter, mFlags the
//   value of each LHolder<bool> one;
// - mTicks: the clock's reading at each, when a clock is set.
// mAtEach runs after each notification is recorded.  Receive answers
// mAnswer: 1 (handled) unless the test lets the notification go on (0).
class Recorder : public Vx::LNotificationClient
{
public:
    using Describer = std::function<std::string(const Vx::ConstRCPtr<Vx::LNotification>&)>;

    Recorder() = default;
    explicit Recorder(Describer describe) : mDescribe(std::move(describe)) {}

    Vx::NotificationHandlerResultCode Receive(const Vx::RCPtr<Vx::LNotificationDistributor>& /*from*/,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override
    {
        mIds.push_back(notification->GetId());
        mEvents.push_back(mDescribe ? mDescribe(notification) : mIds.back());
        const Vx::RCPtr<Vx::LRefCountedObject>& param = notification->GetParam();
        mHasParam.push_back(!param.IsNull());
        if (const auto* value = dynamic_cast<const Vx::LValueParam*>(param.Get()))
            mValues.push_back(value->normalized);
        if (const auto* flag = dynamic_cast<const Vx::LHolder<bool>*>(param.Get()))
            mFlags.push_back(flag->GetValue());
        if (mClock)
            mTicks.push_back(mClock());
        if (mAtEach)
            mAtEach(notification);
        return mAnswer;
    }

    void Listen(const Vx::RCPtr<Vx::LNotificationDistributor>& distributor, std::initializer_list<const char*> ids)
    {
        for (const char* id : ids)
            Register(distributor, id, 0);
    }

    // How many of the id were sent.
    std::size_t Count(const std::string& id) const
    {
        return static_cast<std::size_t>(std::count(mIds.begin(), mIds.end(), id));
    }

    // The clock's readings at the id, relative to from.
    std::vector<std::uint32_t> TimesOf(const std::string& id, std::uint32_t from) const
    {
        std::vector<std::uint32_t> times;
        for (std::size_t i = 0; i < mIds.size() && i < mTicks.size(); ++i)
        {
            if (mIds[i] == id)
                times.push_back(mTicks[i] - from);
        }
        return times;
    }

    // Whether each notification of those ids carried a parameter.
    std::vector<bool> HasParamOf(std::initializer_list<const char*> ids) const
    {
        std::vector<bool> has;
        for (std::size_t i = 0; i < mIds.size(); ++i)
        {
            if (std::find(ids.begin(), ids.end(), mIds[i]) != ids.end())
                has.push_back(mHasParam[i]);
        }
        return has;
    }

    // The entries so far, which are then forgotten.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(mEvents);
        Clear();
        return taken;
    }

    void Clear()
    {
        mIds.clear();
        mEvents.clear();
        mHasParam.clear();
        mValues.clear();
        mFlags.clear();
        mTicks.clear();
    }

    std::vector<std::string> mIds;
    std::vector<std::string> mEvents;
    std::vector<bool> mHasParam;
    std::vector<double> mValues;
    std::vector<bool> mFlags;
    std::vector<std::uint32_t> mTicks;
    std::function<std::uint32_t()> mClock;
    std::function<void(const Vx::ConstRCPtr<Vx::LNotification>&)> mAtEach;
    Vx::NotificationHandlerResultCode mAnswer = 1;

private:
    Describer mDescribe;
};

// "<id> <parameter>": an int holder's number, any other parameter's text;
// the id alone without a parameter.
inline std::string DescribeWithParam(const Vx::ConstRCPtr<Vx::LNotification>& notification)
{
    std::string entry = notification->GetId();
    const Vx::RCPtr<Vx::LRefCountedObject>& param = notification->GetParam();
    if (param.IsNull())
        return entry;
    if (const auto* holder = dynamic_cast<const Vx::LHolder<int>*>(param.Get()))
        return entry + " " + std::to_string(holder->GetValue());
    return entry + " " + param->ToString().GetCString();
}

// Counts what it receives, writes "<name>:<id>" into a shared log (when
// given) for every notification and then runs an optional action.
class RecordingClient : public Vx::LNotificationClient
{
public:
    using Action = std::function<void(RecordingClient& self, const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                      const Vx::ConstRCPtr<Vx::LNotification>& notification)>;

    RecordingClient(std::string name, std::vector<std::string>* log, int* destroyed = nullptr)
        : mName(std::move(name)), mLog(log), mDestroyed(destroyed)
    {
    }
    ~RecordingClient() override
    {
        if (mDestroyed != nullptr)
            ++*mDestroyed;
    }

    Vx::NotificationHandlerResultCode Receive(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override
    {
        ++mReceived;
        if (mLog != nullptr)
            mLog->push_back(mName + ":" + notification->GetId());
        if (mAction)
            mAction(*this, from, notification);
        return 1;
    }

    std::string mName;
    std::vector<std::string>* mLog;
    int* mDestroyed;
    std::atomic<int> mReceived{0};
    Action mAction;
};
} // namespace VxTest

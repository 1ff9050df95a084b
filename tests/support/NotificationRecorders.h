#pragma once

// Clients that capture the notifications they are sent, for any test that
// listens to a distributor.

#include "VxFramework/Notification/NotificationClient.h"
#include "VxFramework/Notification/NotificationDistributor.h"

#include <atomic>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace VxTest
{
// Records the ids of the notifications it is sent, in order.
class Recorder : public Vx::LNotificationClient
{
public:
    Vx::NotificationHandlerResultCode Receive(const Vx::RCPtr<Vx::LNotificationDistributor>& /*from*/,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override
    {
        mIds.push_back(notification->GetId());
        return 1;
    }

    void Listen(const Vx::RCPtr<Vx::LNotificationDistributor>& distributor, std::initializer_list<const char*> ids)
    {
        for (const char* id : ids)
            Register(distributor, id, 0);
    }

    std::vector<std::string> mIds;
};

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

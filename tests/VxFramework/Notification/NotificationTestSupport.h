/*
 * Test helpers for the notification tests. The two reference-counted types add one to a
 * caller-supplied counter when destroyed, so a test can see exactly when the framework lets go of
 * a distributor or a notification parameter. The two builders make a notification from an id and
 * an optional parameter, and present a recording client as a receiver.
 */
#pragma once

#include "VxFramework/Notification/NotificationCenter.h"
#include "VxFramework/Notification/NotificationClient.h"
#include "VxFramework/Notification/NotificationDistributor.h"
#include "tests/support/NotificationRecorders.h"

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace VxTest
{
// A bare distributor that counts its destruction.
class CountedDistributor : public Vx::LNotificationDistributor
{
public:
    explicit CountedDistributor(int* destroyed = nullptr) : mDestroyed(destroyed) {}
    ~CountedDistributor() override
    {
        // A null pointer means this object is not tracked, so its destruction counts nothing.
        if (mDestroyed != nullptr)
            ++*mDestroyed;
    }

private:
    int* mDestroyed;
};

// A parameter that counts its destruction.
class CountedParam : public virtual Vx::LRefCountedObject
{
public:
    explicit CountedParam(int* destroyed, int value = 0) : mValue(value), mDestroyed(destroyed) {}
    ~CountedParam() override
    {
        if (mDestroyed != nullptr)
            ++*mDestroyed;
    }
    int mValue;

private:
    int* mDestroyed;
};

inline Vx::RCPtr<Vx::LNotification> MakeNotification(const char* id,
                                                     const Vx::RCPtr<Vx::LRefCountedObject>& param = nullptr)
{
    Vx::RCPtr<Vx::LNotification> notification;
    // Create fills the pointer passed to it, and the helper returns that pointer so a test can
    // build a notification in one expression.
    Vx::LNotification::Create(notification, id, param);
    return notification;
}

inline Vx::RCPtr<Vx::LNotificationReceiver> AsReceiver(const Vx::RCPtr<RecordingClient>& client)
{
    return Vx::RCPtr<Vx::LNotificationReceiver>(client);
}
} // namespace VxTest

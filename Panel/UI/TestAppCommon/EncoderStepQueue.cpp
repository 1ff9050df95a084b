#include "Panel/UI/TestAppCommon/EncoderStepQueue.h"

#include "VxFramework/ObjectBase/Exception.h"

#include <vector>

namespace Vx
{
namespace
{
// Names the queue whose steps wait; compared only, never followed, so that
// a post outliving its page is simply nobody's.
class StepsPosted : public virtual LRefCountedObject
{
public:
    explicit StepsPosted(const void* queue) : mQueue(queue) {}
    ~StepsPosted() override = default;
    const void* const mQueue;
};
} // namespace

RCPtr<LNotificationCenter> EncoderStepQueue::Center()
{
    return LNotificationCenterManager::GetInstance()->GetCenter(LNotificationCenterManager::GetDefaultCenterName());
}

bool EncoderStepQueue::Push(std::int32_t step)
{
    {
        const std::lock_guard<std::mutex> lock(mLock);
        mSteps.push_back(step);
    }
    // One post at a time: its delivery takes every step queued until then.
    if (mPending.exchange(true))
        return true;
    const RCPtr<LNotificationCenter> center = Center();
    if (center.IsNull() || center->PostNotification(mId, RCPtr<LRefCountedObject>(new StepsPosted(this))) < 0)
    {
        mPending.store(false);
        const std::lock_guard<std::mutex> lock(mLock);
        mSteps.clear();
        VX_ASSERT_FALSE();
        return false;
    }
    return true;
}

bool EncoderStepQueue::Deliver(const ConstRCPtr<LNotification>& notification)
{
    const auto* const posted =
        notification.IsNull() ? nullptr : dynamic_cast<const StepsPosted*>(notification->GetParam().Get());
    if (posted == nullptr || posted->mQueue != static_cast<const void*>(this))
        return false;
    // Cleared before taking the steps, so that a step queued meanwhile posts
    // again instead of waiting for a post that already ran.
    mPending.store(false);
    std::vector<std::int32_t> steps;
    {
        const std::lock_guard<std::mutex> lock(mLock);
        steps.assign(mSteps.begin(), mSteps.end());
        mSteps.clear();
    }
    for (const std::int32_t step : steps)
        mApply(mPage, step);
    return true;
}
bool ReadEncoderMessages(const RCPtr<LStringTable>& params, MidiMessage& decrement, MidiMessage& increment)
{
    if (params.IsNull())
        return false;
    LStringTable::Text decreased;
    LStringTable::Text increased;
    if (!params->Lookup(LStringTable::Text("ENCODER_VALUE_DECREASED_MESSAGE"), decreased) ||
        !params->Lookup(LStringTable::Text("ENCODER_VALUE_INCREASED_MESSAGE"), increased) || decreased.IsEmpty() ||
        increased.IsEmpty())
        return false;
    decrement = MidiMessage::FromHexString(decreased);
    increment = MidiMessage::FromHexString(increased);
    return true;
}
} // namespace Vx

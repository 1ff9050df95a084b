/*
 * Keeps a 32-bit selection mask over output buttons, each button's bit being its position among
 * the panel's button descendants. Clicks flip one bit, while toggle-all either selects every
 * button or clears them all. Each click resyncs the checked states and then sends
 * kOutputSelectionChanged. SetSelection updates the buttons but sends nothing.
 */
#include "Panel/UI/TestAppCommon/OutputSelectPanel.h"

#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <algorithm>

using namespace Vx;

namespace
{
// The mask of the channels below count: every bit from 32 on.
std::uint32_t MaskOfChannels(std::uint32_t count)
{
    // For a count of 3 this gives 0b111; for a count of 32 or more it gives all ones, avoiding a
    // shift by 32.
    return count >= LOutputSelectPanel::kMaxChannels ? 0xFFFFFFFFu : (1u << count) - 1u;
}

bool IsBitSet(std::uint32_t mask, std::uint32_t bit)
{
    // Bits from 32 on read as unset, so buttons past the 32nd always show unchecked.
    return bit < LOutputSelectPanel::kMaxChannels && ((mask >> bit) & 1u) != 0;
}
} // namespace

LOutputSelectPanel::LOutputSelectPanel(const RCPtr<LControl>& parent, const Text& name) : LPanel(parent, name) {}

LOutputSelectPanel::~LOutputSelectPanel() = default;

VxRESULT LOutputSelectPanel::Initialize()
{
    const VxRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    // The handler must exist before the Listen calls below register with it.
    mHandler = PageSupport::MakePageHandlerTable(*this, "Can not create notification handler");

    mToggleAllButton =
        PageSupport::RequiredChild<LButton>(*this, "toggleAllOutputsButton", "Cannot find toggleAllOutputsButton");
    PageSupport::Listen(*mHandler, &LOutputSelectPanel::OnToggleAllClicked, mToggleAllButton, Nid::kLeftClick);

    mOutputButtons.RemoveAll();
    RCPtrArray<LControl> descendants;
    // Every button descendant except toggle-all becomes a channel, in collection order.
    CollectDescendants(descendants);
    for (std::uint32_t i = 0; i < descendants.GetCount(); ++i)
    {
        auto* const button = dynamic_cast<LButton*>(descendants[i].Get());
        if (button == nullptr || button == mToggleAllButton.Get())
            continue;
        mOutputButtons.Add(RCPtr<LButton>(button));
        PageSupport::Listen(*mHandler, &LOutputSelectPanel::OnOutputButtonClicked, button, Nid::kLeftClick);
    }
    // This is computed after the list is built, so it covers exactly the collected buttons, capped
    // at 32.
    mAllMask = MaskOfChannels(mOutputButtons.GetCount());
    UpdateButtons();
    return VXR_OK;
}

VX_NOTIFICATION_HANDLER_CHAIN(LOutputSelectPanel, LPanel, mHandler, IsCreated())

void LOutputSelectPanel::SetSelection(std::uint32_t mask)
{
    // The mask is stored as given, including bits beyond the buttons, and no notification is sent.
    mSelection = mask;
    UpdateButtons();
}

void LOutputSelectPanel::UpdateButtons()
{
    for (std::uint32_t i = 0; i < mOutputButtons.GetCount(); ++i)
    {
        if (!mOutputButtons[i].IsNull())
            mOutputButtons[i]->SetChecked(IsBitSet(mSelection, i));
    }
}

bool LOutputSelectPanel::IsAnyOutputUnselected() const
{
    // Only the selectable buttons count: one past the 32nd would read as
    // unselected for ever, and toggle-all could then never clear the choice.
    const std::uint32_t selectable = std::min(mOutputButtons.GetCount(), kMaxChannels);
    for (std::uint32_t i = 0; i < selectable; ++i)
    {
        if (!IsBitSet(mSelection, i))
            return true;
    }
    return false;
}

void LOutputSelectPanel::SendSelectionChanged()
{
    RCPtr<LNotification> notification;
    LNotification::Create(notification, Nid::kOutputSelectionChanged, RCPtr<LRefCountedObject>());
    if (notification.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    Notify(notification);
}

NotificationHandlerResultCode LOutputSelectPanel::OnOutputButtonClicked(const RCPtr<LNotificationDistributor>& from,
                                                                        const ConstRCPtr<LNotification>&)
{
    auto* const button = dynamic_cast<LButton*>(from.Get());
    if (button == nullptr)
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    std::uint32_t index = 0;
    // A linear search finds the clicked button's channel.
    while (index < mOutputButtons.GetCount() && mOutputButtons[index].Get() != button)
        ++index;
    if (index == mOutputButtons.GetCount())
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    // A channel the mask cannot hold: nothing changed, so nothing to tell.
    if (index >= kMaxChannels)
    {
        UpdateButtons();
        return 1;
    }
    const std::uint32_t bit = 1u << index;
    if ((mSelection & bit) != 0)
        mSelection = (mSelection & ~bit) & mAllMask;
    else
        mSelection |= bit;
    UpdateButtons();
    SendSelectionChanged();
    return 1;
}

NotificationHandlerResultCode LOutputSelectPanel::OnToggleAllClicked(const RCPtr<LNotificationDistributor>& from,
                                                                     const ConstRCPtr<LNotification>&)
{
    auto* const button = dynamic_cast<LButton*>(from.Get());
    if (button == nullptr)
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    if (button != mToggleAllButton.Get())
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    // With 3 buttons and selection 0b101, one is unselected, so the result is 0b111; a second
    // click gives 0.
    mSelection = IsAnyOutputUnselected() ? mAllMask : 0u;
    UpdateButtons();
    SendSelectionChanged();
    return 1;
}

#pragma once

#include "Panel/Engine/TestAppCommon/AppNotificationIds.h"
#include "VxFramework/Controls/Button.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/Utilities/Storage/RCPtrArray.h"

#include <cstdint>

namespace Vx
{
// The audio output page's channel choice: a toggle button per output channel
// (every button below the panel but "toggleAllOutputsButton", depth first:
// button i is channel i) and the toggle-all button, which selects every
// channel or, when all are selected, none.  The choice is a 32-bit mask;
// each click by the operator changes it and tells the panel's clients at
// once.  Buttons past the 32nd are taken in but can never be selected.
// Main thread only.
class LOutputSelectPanel : public LPanel
{
public:
    // The channels a mask can hold.
    static constexpr std::uint32_t kMaxChannels = 32;

    LOutputSelectPanel(const RCPtr<LControl>& parent, const Text& name);
    ~LOutputSelectPanel() override;

    std::uint32_t GetSelection() const noexcept { return mSelection; }
    // Stores the mask and shows it on the buttons; tells no one.
    void SetSelection(std::uint32_t mask);
    // The output buttons in channel order.
    const RCPtrArray<LButton>& GetOutputButtons() const noexcept { return mOutputButtons; }
    // (1 << n) - 1 for n output buttons, every bit from 32 buttons on.
    std::uint32_t GetAllMask() const noexcept { return mAllMask; }

    // Throws "Null Pointer : " errors without a handler or the toggle-all
    // button and failed-result exceptions for refused registrations.
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LPanel::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;

    NotificationHandlerResultCode OnOutputButtonClicked(const RCPtr<LNotificationDistributor>& from,
                                                        const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnToggleAllClicked(const RCPtr<LNotificationDistributor>& from,
                                                     const ConstRCPtr<LNotification>& notification);

private:
    void UpdateButtons();
    // Whether one of the selectable output buttons is not selected.
    bool IsAnyOutputUnselected() const;
    void SendSelectionChanged();

    RCPtr<LNotificationHandler<LOutputSelectPanel>> mHandler;
    RCPtrArray<LButton> mOutputButtons;
    RCPtr<LButton> mToggleAllButton;
    std::uint32_t mAllMask = 0;
    std::uint32_t mSelection = 0;
};
} // namespace Vx

#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/UI/TestAppCommon/MultiLookLabel.h"
#include "Panel/UI/TestAppCommon/TestModuleView.h"
#include "VxFramework/Controls/Label.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/Utilities/Storage/VxArray.h"

#include <cstdint>

namespace Vx
{
// The multi-touch check: every finger on the screen gets a marker (one of
// the page's multi-look labels, in tree order) that follows it.  Once all
// markers were down together and every finger is lifted again, the operator
// answers on the manual verification panel whether each marker followed its
// finger; that answer is the page's result.  Each showing starts afresh.
// Main thread only: pointer events come through the root window.
class LFollowFingerTestView : public LTestModuleView, public IFollowFingerTest
{
public:
    struct MouseSourceTrackEntry
    {
        RCPtr<LMultiLookLabel> marker;
        bool pressed = false;
    };

    LFollowFingerTestView(const RCPtr<LControl>& parent, const Text& name);
    ~LFollowFingerTestView() override;

    using LControl::GetParent;
    using LControl::GetValue;
    using LControl::SetValue;
    using LParameterizedModule::GetValue;
    using LParameterizedModule::SetValue;

    VxRESULT OnPointerMove(const RCPtr<LPointWithModifiersParam>& param) override;
    VxRESULT OnPointerDown(const RCPtr<LMouseButtonParam>& param) override;
    VxRESULT OnPointerUp(const RCPtr<LMouseButtonParam>& param) override;
    // Becoming visible starts a fresh test.
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LTestModuleView::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    // Hides the markers and the panel, asks for the fingers again and resets
    // the panel's verdict.
    void ResetTest() override;

    RCPtr<IManualVerificationTest> GetManualVerificationTest() override;

    std::uint32_t GetMarkerCount() const { return mEntries.GetCount(); }
    std::uint32_t GetMostPressedCount() const { return mMostPressed; }

private:
    static void PlaceMarker(LMultiLookLabel& marker, const PointT<std::int32_t>& point);
    bool IsTracked(std::int32_t source) const;
    bool AnyPressed() const;
    void ShowText(const char* key);
    void ShowVerificationPanel(bool visible);

    RCPtr<LNotificationHandler<LFollowFingerTestView>> mHandler;
    Array<MouseSourceTrackEntry> mEntries;
    RCPtr<LLabel> mInstructionsLabel;
    std::uint32_t mMostPressed = 0;
};
} // namespace Vx

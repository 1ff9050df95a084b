/*
 * Checks multi-touch tracking. Each pointer source number indexes one marker, collected in
 * Initialize in the order CollectDescendants gives. A press places and shows its marker, counts
 * the fingers down and raises mMostPressed; a move keeps the marker under the finger; a release
 * hides it. Once every marker has been down together and no tracked finger remains, the
 * verification panel appears. The page holds the pointer capture while fingers are down, so all
 * fingers' events reach it. OnActivate waits for Initialize, and each showing resets the test.
 */
#include "Panel/UI/VB05Common/FollowFingerTestView.h"

#include "Panel/UI/TestAppCommon/ManualVerificationTestPanel.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ObjectBase/Exception.h"

namespace Vx
{
namespace
{
// The page asks for this many fingers at once.
constexpr std::uint32_t kExpectedMarkers = 5;
constexpr const char* kManualVerificationName = "manualVerificationTest";
} // namespace

LFollowFingerTestView::LFollowFingerTestView(const RCPtr<LControl>& parent, const Text& name)
    : LTestModuleView(parent, name)
{
}

LFollowFingerTestView::~LFollowFingerTestView() = default;

VxRESULT LFollowFingerTestView::Initialize()
{
    const VxRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = PageSupport::MakePageHandlerTable(*this);
    mInstructionsLabel =
        PageSupport::RequiredChild<LLabel>(*this, "instructionsLabel", "Failed to find instructionsLabel");
    // A finger that lands on the text must still reach the page.
    mInstructionsLabel->SetHitTestExcluded(true);
    // The label's create parameters hold the texts under keys such as this one.
    ShowText("LABEL_PRESS_FINGERS");

    RCPtrArray<LControl> descendants;
    CollectDescendants(descendants);
    // Every LMultiLookLabel below the page becomes a marker. It is hidden and excluded from hit
    // testing, so touches land on the page rather than on a marker.
    for (std::uint32_t i = 0; i < descendants.GetCount(); ++i)
    {
        auto* const marker = dynamic_cast<LMultiLookLabel*>(descendants[i].Get());
        if (marker == nullptr)
            continue;
        marker->SetVisible(false);
        marker->SetHitTestExcluded(true);
        MouseSourceTrackEntry entry;
        entry.marker = RCPtr<LMultiLookLabel>(marker);
        mEntries.Add(entry);
    }
    // Another count still works: the page then asks for as many fingers as
    // it has markers.
    if (mEntries.GetCount() != kExpectedMarkers)
        VX_ASSERT_FALSE();
    return VXR_OK;
}

VX_NOTIFICATION_HANDLER_CHAIN(LFollowFingerTestView, LTestModuleView, mHandler, IsCreated())

bool LFollowFingerTestView::IsTracked(std::int32_t source) const
{
    // With 5 markers, sources 0 to 4 are tracked; -1 or 5 are not.
    return source >= 0 && static_cast<std::uint32_t>(source) < mEntries.GetCount();
}

bool LFollowFingerTestView::AnyPressed() const
{
    for (std::uint32_t i = 0; i < mEntries.GetCount(); ++i)
    {
        if (mEntries.GetAtConst(i)->pressed)
            return true;
    }
    return false;
}

void LFollowFingerTestView::PlaceMarker(LMultiLookLabel& marker, const PointT<std::int32_t>& point)
{
    // Only the absolute position of each axis changes; the size and the rest of the spec are kept.
    // An axis whose placement cannot be read is left as it is.
    const double coordinates[] = {static_cast<double>(point.x), static_cast<double>(point.y)};
    for (int axis = 0; axis < 2; ++axis)
    {
        LLayoutDescriptor::PositionSpec position;
        LLayoutDescriptor::SizeSpec size;
        if (Failed(marker.GetAxisPlacement(axis, position, size)))
            continue;
        position.abs = coordinates[axis];
        marker.SetAxisPlacement(axis, position, size);
    }
}

VxRESULT LFollowFingerTestView::OnPointerMove(const RCPtr<LPointWithModifiersParam>& param)
{
    if (param.IsNull() || !IsTracked(param->source))
        return LTestModuleView::OnPointerMove(param);
    LMultiLookLabel& marker = *mEntries.GetAt(static_cast<std::uint32_t>(param->source))->marker;
    PlaceMarker(marker, param->point);
    const VxRESULT result = LTestModuleView::OnPointerMove(param);
    // When the move starts a drag the base first reports the press point
    // again (through this override), which would leave the marker there.
    PlaceMarker(marker, param->point);
    return result;
}

VxRESULT LFollowFingerTestView::OnPointerDown(const RCPtr<LMouseButtonParam>& param)
{
    const VxRESULT result = LTestModuleView::OnPointerDown(param);
    if (result < 0)
        return result;
    if (!IsTracked(param->source))
        return result;
    MouseSourceTrackEntry& entry = *mEntries.GetAt(static_cast<std::uint32_t>(param->source));
    PlaceMarker(*entry.marker, param->point);
    // Look 1 marks a pressed marker; ResetTest returns it to look 0.
    entry.marker->SetLook(1);
    entry.marker->SetVisible(true);
    entry.pressed = true;

    std::uint32_t pressed = 0;
    for (std::uint32_t i = 0; i < mEntries.GetCount(); ++i)
        pressed += mEntries.GetAtConst(i)->pressed ? 1u : 0u;
    // mMostPressed is a high-water mark. Three fingers and then five together leave it at 5, and
    // it stays there through the releases until ResetTest.
    if (pressed > mMostPressed)
        mMostPressed = pressed;
    // With all markers down at once, the operator is told to lift them.
    if (pressed == mEntries.GetCount())
        ShowText("LABEL_RELEASE_FINGERS");
    // Every finger's events come here while one is down.
    BeginCapture(0, param->point);
    return result;
}

VxRESULT LFollowFingerTestView::OnPointerUp(const RCPtr<LMouseButtonParam>& param)
{
    const VxRESULT result = LTestModuleView::OnPointerUp(param);
    if (result < 0)
        return result;
    if (!IsTracked(param->source))
    {
        // A finger without a marker lifted: the base let the capture go with
        // it, but the fingers still down must keep reaching the page.
        if (AnyPressed())
            BeginCapture(0, param->point);
        return result;
    }
    MouseSourceTrackEntry& entry = *mEntries.GetAt(static_cast<std::uint32_t>(param->source));
    entry.marker->SetVisible(false);
    entry.pressed = false;

    // The panel waits until no tracked finger is down and all markers were down together. With 5
    // markers and at most 3 at once, lifting all 3 keeps the capture and the text.
    if (AnyPressed() || mMostPressed != mEntries.GetCount())
    {
        BeginCapture(0, param->point);
        return result;
    }
    // The operator now judges on the panel; the fingers' part is over.
    ShowText("LABEL_ASK_IF_PASSED");
    ShowVerificationPanel(true);
    // The capture is released only if the page still holds it.
    if (HoldsCapture())
        OnCaptureLost();
    return result;
}

VxRESULT LFollowFingerTestView::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    // Not before Initialize found the page's parts.
    if (!mHandler.IsNull() && PageSupport::BecameShown(conditions))
        ResetTest();
    return VXR_OK;
}

void LFollowFingerTestView::ResetTest()
{
    // Clearing pressed and mMostPressed means a new run needs all markers down again.
    for (std::uint32_t i = 0; i < mEntries.GetCount(); ++i)
    {
        MouseSourceTrackEntry& entry = *mEntries.GetAt(i);
        entry.marker->SetVisible(false);
        entry.marker->SetLook(0);
        entry.pressed = false;
    }
    mMostPressed = 0;
    ShowText("LABEL_PRESS_FINGERS");
    ShowVerificationPanel(false);
    LTestModuleView::ResetTest();
}

RCPtr<IManualVerificationTest> LFollowFingerTestView::GetManualVerificationTest()
{
    return LManualVerificationTestPanel::FindManualVerificationTest(RCPtr<LControl>(this),
                                                                    Text(kManualVerificationName));
}

void LFollowFingerTestView::ShowText(const char* key)
{
    // Before Initialize found the label, nothing is shown.
    if (!mInstructionsLabel.IsNull())
        mInstructionsLabel->SetText(mInstructionsLabel->GetCreateParam(key));
}

void LFollowFingerTestView::ShowVerificationPanel(bool visible)
{
    const RCPtr<IManualVerificationTest> test = GetManualVerificationTest();
    auto* const panel = dynamic_cast<LManualVerificationTestPanel*>(test.Get());
    if (panel == nullptr)
    {
        VX_ASSERT_FALSE();
        return;
    }
    panel->SetVisible(visible);
}
} // namespace Vx

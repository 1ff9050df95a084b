#include "VxFramework/Controls/ScrollBar.h"

#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/System/VirtualKeys.h"
#include "VxFramework/Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace Vx
{
LScrollbar::LScrollbar(const RCPtr<LControl>& parent, const Text& name) : LControl(parent, name)
{
    LControl::SetValueRange(0, 0.0, 100.0);
}

LScrollbar::~LScrollbar()
{
    m_thumb = nullptr;
    m_barHandler = nullptr;
}

double LScrollbar::SetValue(double normalized)
{
    if (m_dragging)
    {
        m_pendingValue = normalized;
        return m_value;
    }
    return SetValueNow(normalized);
}

double LScrollbar::SetValueNow(double normalized)
{
    // A step that is no number would lose the position: refused.
    if (std::isnan(normalized))
    {
        VX_ASSERT_FALSE();
        return m_value;
    }
    const double clamped = std::max(0.0, std::min(normalized, 1.0));
    const double stored = LControl::SetValue(clamped);
    UpdateThumbPosition();
    return stored;
}

VxRESULT LScrollbar::SetValueRange(std::int32_t scale, double minimum, double maximum)
{
    const double scaled = NormalizedToValue(m_value);
    const VxRESULT result = LControl::SetValueRange(scale, minimum, maximum);
    SetValue(ValueToNormalized(scaled));
    UpdateThumbPosition();
    return result;
}

VxRESULT LScrollbar::Initialize()
{
    if (LControl::Initialize() < 0)
        return VXR_E_FAIL;
    m_barHandler = MakeHandlerTable(this);

    m_channel = FindRequiredPart(*this, kChannelPart);
    if (!m_channel.IsNull())
    {
        RegisterHandlerOrAssert(m_barHandler, &LScrollbar::OnChannelLeftDrag, m_channel, Nid::kLeftDragConditionChange);
        RegisterHandlerOrAssert(m_barHandler, &LScrollbar::OnChannelHover, m_channel, Nid::kHoverConditionChange);
        m_thumb = FindRequiredPart<LButton>(*m_channel, kThumbPart);
        if (!m_thumb.IsNull())
        {
            RegisterHandlerOrAssert(m_barHandler, &LScrollbar::OnThumbMove, m_thumb, Nid::kMouseMove);
            RegisterHandlerOrAssert(m_barHandler, &LScrollbar::OnThumbLeftDrag, m_thumb, Nid::kLeftDragConditionChange);
            // Pressed for the whole drag, also where the pointer leaves it.
            m_thumb->SetHoldPressedLook(true);
        }
    }

    m_dec = FindRequiredPart<LButton>(*this, kDecreasePart);
    m_inc = FindRequiredPart<LButton>(*this, kIncreasePart);
    for (const RCPtr<LButton>& step : {m_dec, m_inc})
    {
        if (step.IsNull())
            continue;
        RegisterHandlerOrAssert(m_barHandler, &LScrollbar::OnStepButton, step, Nid::kButtonAutoRepeat);
        // One step at the press, then repeated while held.
        step->SetAutoRepeat(true);
        step->SetRepeatActive(false);
    }

    if (!m_dec.IsNull() && !m_inc.IsNull())
    {
        const RectT<double>& dec = m_dec->GetBounds();
        const RectT<double>& inc = m_inc->GetBounds();
        m_orientation = inc.x - dec.x > inc.y - dec.y ? 0 : 1;
    }

    OnBoundsChanged();
    SetKeyMask(255);
    return VXR_OK;
}

VxRESULT LScrollbar::OnCreated()
{
    const VxRESULT result = LControl::OnCreated();
    if (result < 0)
    {
        VX_ASSERT_FALSE();
        return result;
    }
    const RCPtr<LControl> self(this);
    for (const RCPtr<LControl>& part :
         {self, RCPtr<LControl>(m_dec), RCPtr<LControl>(m_inc), m_channel, RCPtr<LControl>(m_thumb)})
    {
        if (part.IsNull())
            VX_ASSERT_FALSE();
        else
            part->SetNotFocusable(true);
    }
    if (!m_thumb.IsNull())
        m_minThumbLength = m_thumb->GetBounds().ExtentOnAxis(1 - Axis());
    OnBoundsChanged();
    return VXR_OK;
}

VxRESULT LScrollbar::OnBoundsChanged()
{
    const VxRESULT result = LControl::OnBoundsChanged();
    if (m_thumb.IsNull() || m_channel.IsNull())
        return result;
    const int axis = Axis();
    const RectT<double> look = m_channel->GetLookBounds(-1);
    m_channelStart = 0.0;
    m_channelOrigin = m_channel->GetBounds().PositionOnAxis(axis) + look.PositionOnAxis(axis);
    m_channelLength = look.ExtentOnAxis(axis);
    UpdateThumbLength();
    return result;
}

void LScrollbar::SetThumbSize(double fraction)
{
    if (!(fraction >= 0.0 && fraction <= 1.0))
    {
        VX_ASSERT_FALSE();
        fraction = fraction > 1.0 ? 1.0 : 0.0;
    }
    m_thumbSize = fraction;
    UpdateThumbLength();
}

void LScrollbar::UpdateThumbLength()
{
    if (m_thumb.IsNull() || m_channel.IsNull())
        return;
    const int axis = Axis();
    m_thumbLength = std::floor(std::max(m_minThumbLength, (m_channelLength - m_channelStart) * m_thumbSize) + 0.5);
    // The length is read in place: copying the placement out copies its
    // control names, and a bar moved by a scroll keeps its length.
    const RCPtr<LLayoutDescriptor>& layout = m_thumb->GetLayout();
    if (!layout.IsNull() && (axis == 0 ? layout->XSizeAbs : layout->YSizeAbs) == m_thumbLength)
    {
        UpdateThumbPosition();
        return;
    }
    LLayoutDescriptor::PositionSpec position;
    LLayoutDescriptor::SizeSpec size;
    if (m_thumb->GetAxisPlacement(axis, position, size) >= 0 && size.abs != m_thumbLength)
    {
        size.abs = m_thumbLength;
        m_thumb->SetAxisPlacement(axis, position, size);
    }
    UpdateThumbPosition();
}

void LScrollbar::UpdateThumbPosition()
{
    if (m_dragging || m_thumb.IsNull() || m_channel.IsNull())
        return;
    const int axis = Axis();
    const double travel = m_channelLength - m_channelStart - m_thumbLength;
    const double position = RoundHalfAwayFromZero<double>(m_channelStart + travel * m_value);
    if (position == m_thumb->GetBounds().PositionOnAxis(axis))
        return;
    LLayoutDescriptor::PositionSpec spec;
    LLayoutDescriptor::SizeSpec size;
    if (m_thumb->GetAxisPlacement(axis, spec, size) < 0)
        return;
    spec.abs = position;
    m_thumb->SetAxisPlacement(axis, spec, size);
}

namespace
{
VxRESULT SetStep(double& stored, double step)
{
    if (!(step >= 0.0))
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    stored = step;
    return VXR_OK;
}
} // namespace

VxRESULT LScrollbar::SetLineStep(double step)
{
    return SetStep(m_lineStep, step);
}

VxRESULT LScrollbar::SetPageStep(double step)
{
    return SetStep(m_pageStep, step);
}

VxRESULT LScrollbar::LineStep(bool forward)
{
    SetValue(m_value + (forward ? m_lineStep : -m_lineStep));
    return VXR_OK;
}

VxRESULT LScrollbar::PageStep(bool forward)
{
    SetValue(m_value + (forward ? m_pageStep : -m_pageStep));
    return VXR_OK;
}

VxRESULT LScrollbar::SetKeyMask(std::int32_t mask)
{
    const bool valid = mask >= 0 && mask <= 255;
    if (!valid)
        VX_ASSERT_FALSE();
    const std::int32_t bits = mask & 0xFF;
    if (bits != 0 && m_keyMask == 0 && !m_parent.IsNull() && !m_barHandler.IsNull())
    {
        RegisterHandlerOrAssert(m_barHandler, &LScrollbar::OnSiblingKey, m_parent, Nid::kSiblingKey);
        // The keys the bar is handed itself come without a distributor.
        RegisterLocalHandlerOrAssert(m_barHandler, &LScrollbar::OnSiblingKey, Nid::kSiblingKey);
    }
    m_keyMask = bits;
    return valid ? VXR_OK : VXR_E_INVALIDARG;
}

// ---- The thumb ------------------------------------------------------------------

NotificationHandlerResultCode LScrollbar::OnThumbLeftDrag(const RCPtr<LNotificationDistributor>& /*from*/,
                                                          const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LConditionsParam> conditions = NotificationParam<LConditionsParam>(notification);
    if (conditions.IsNull() || m_thumb.IsNull())
        return 1;
    const bool was = (conditions->previous & kLeftDragging) != 0;
    const bool is = (conditions->current & kLeftDragging) != 0;
    if (!was && is)
    {
        // The press point is in the channel's content, where the thumb lies.
        const RectT<double>& thumb = m_thumb->GetBounds();
        m_dragging = true;
        m_grabOffset = PointT<std::int32_t>{RoundHalfAwayFromZero(conditions->point.x - thumb.x),
                                            RoundHalfAwayFromZero(conditions->point.y - thumb.y)};
        m_pendingValue = -1.0;
    }
    else if (was && !is)
    {
        m_dragging = false;
        const double pending = m_pendingValue;
        m_pendingValue = -1.0;
        if (pending >= 0.0 && pending <= 1.0)
            SetValue(pending);
    }
    return 1;
}

NotificationHandlerResultCode LScrollbar::OnThumbMove(const RCPtr<LNotificationDistributor>& /*from*/,
                                                      const ConstRCPtr<LNotification>& notification)
{
    if (!m_dragging || m_thumb.IsNull() || m_channel.IsNull())
        return 1;
    const RCPtr<LPointWithModifiersParam> move = NotificationParam<LPointWithModifiersParam>(notification);
    if (move.IsNull())
        return 1;
    const int axis = Axis();
    const PointT<double> inBar = ConvertPointFromControl(
        m_thumb, PointT<double>{static_cast<double>(move->point.x), static_cast<double>(move->point.y)});
    const double grab = m_grabOffset.OnAxis(axis);
    const double travelEnd = m_channelLength - m_thumbLength;
    double position = inBar.OnAxis(axis) - RoundHalfAwayFromZero<double>(m_channelOrigin) -
                      GetLookBounds(-1).PositionOnAxis(axis) - grab;
    position = std::max(m_channelStart, std::min(position, travelEnd));
    if (position == m_thumb->GetBounds().PositionOnAxis(axis))
        return 1;
    LLayoutDescriptor::PositionSpec spec;
    LLayoutDescriptor::SizeSpec size;
    if (m_thumb->GetAxisPlacement(axis, spec, size) >= 0)
    {
        spec.abs = position;
        m_thumb->SetAxisPlacement(axis, spec, size);
    }
    // A thumb as long as the channel has no travel: the value stays.
    const double travel = m_channelLength - m_channelStart - m_thumbLength;
    if (travel > 0.0)
        LControl::SetValue(std::max(0.0, std::min(1.0, (position - m_channelStart) / travel)));
    return 1;
}

// ---- The channel ------------------------------------------------------------------

std::int32_t LScrollbar::ClassifyChannelPoint(double along) const
{
    if (m_thumb.IsNull())
        return 0;
    const double thumbStart = m_thumb->GetBounds().PositionOnAxis(Axis());
    const double thumbEnd = thumbStart + m_thumbLength;
    if (m_channelStart <= along && along <= thumbStart)
        return 1;
    if (thumbEnd <= along && along <= m_channelLength)
        return 2;
    return 0;
}

bool LScrollbar::PointerInChannel(PointT<double>& point) const
{
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    if (rootWindow.IsNull() || m_channel.IsNull())
        return false;
    const PointT<int> pointer = rootWindow->GetPointerPosition();
    const RectT<double> inRoot = m_channel->GetRectInRootWindow();
    point = PointT<double>{pointer.x - inRoot.x, pointer.y - inRoot.y};
    return true;
}

void LScrollbar::ShowPressedLook(const PointT<double>* at)
{
    if (m_channel.IsNull() || m_thumb.IsNull())
        return;
    const int axis = Axis();
    const RectT<double> look = m_channel->GetLookBounds(-1);
    PointT<double> pointer = at != nullptr ? *at : PointT<double>{0.0, 0.0};
    bool onPressedSide = false;
    if (m_pressRegion != 0 && (at != nullptr || PointerInChannel(pointer)))
    {
        const RectT<double> whole{0.0, 0.0, m_channel->GetBounds().width, m_channel->GetBounds().height};
        onPressedSide = whole.Contains(pointer) &&
                        ClassifyChannelPoint(pointer.OnAxis(axis) - look.PositionOnAxis(axis)) == m_pressRegion;
    }
    if (!onPressedSide || !m_channel->HasLook(kChannelPressedLook) || !m_channel->HasLook(kChannelNormalLook))
    {
        m_channel->ClearLookRegions();
        if (m_channel->HasLook(kChannelNormalLook))
            m_channel->SetLook(kChannelNormalLook);
        return;
    }
    // The pressed look between the thumb and the channel's end on the
    // pressed side, the normal look on the rest.
    const double thumbStart = m_thumb->GetBounds().PositionOnAxis(axis) + look.PositionOnAxis(axis);
    const double thumbEnd = thumbStart + m_thumbLength;
    const double from = m_pressRegion == 1 ? look.PositionOnAxis(axis) : thumbEnd;
    const double to = m_pressRegion == 1 ? thumbStart : look.PositionOnAxis(axis) + look.ExtentOnAxis(axis);
    RectT<double> pressed = look;
    pressed.SetOnAxis(axis, from, std::max(0.0, to - from));
    RgnLight region;
    region.AddRect(pressed.Round());
    m_channel->SetLookWeight(kChannelNormalLook, false, 1.0f);
    m_channel->SetLookWeight(kChannelPressedLook, false, 1.0f);
    m_channel->SetLookRegion(kChannelPressedLook, region);
    m_channel->SetLookRegionExcluding(kChannelNormalLook, kChannelPressedLook);
}

NotificationHandlerResultCode LScrollbar::OnChannelLeftDrag(const RCPtr<LNotificationDistributor>& /*from*/,
                                                            const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LConditionsParam> conditions = NotificationParam<LConditionsParam>(notification);
    if (conditions.IsNull() || m_channel.IsNull())
        return 1;
    const std::uint32_t previous = conditions->previous;
    const std::uint32_t current = conditions->current;
    if ((previous & kLeftPressed) == 0 && (current & kLeftPressed) != 0 && m_pressRegion == 0)
    {
        const int axis = Axis();
        // The press point is in the bar's content, where the channel lies;
        // the pointer the window reports may not have reached it yet.
        const PointT<double> press{conditions->point.x - m_channel->GetBounds().x,
                                   conditions->point.y - m_channel->GetBounds().y};
        m_pressRegion = ClassifyChannelPoint(press.OnAxis(axis) - m_channel->GetLookBounds(-1).PositionOnAxis(axis));
        if (m_pressRegion == 0)
            return 1;
        PageStep(m_pressRegion == 2);
        ShowPressedLook(&press);
        m_channelRepeat.Start();
        RequestIdle();
        return 1;
    }
    // The press ends with the capture (or with the button, should the
    // capture go with it in the same change).
    const bool captureLost = (previous & kCapture) != 0 && (current & kCapture) == 0;
    const bool released = (current & (kLeftPressed | kLeftDragging)) == 0;
    if (m_pressRegion != 0 && (captureLost || released))
    {
        m_pressRegion = 0;
        m_channelRepeat.Stop();
        ShowPressedLook();
        ReleaseIdle();
    }
    return 1;
}

NotificationHandlerResultCode LScrollbar::OnChannelHover(const RCPtr<LNotificationDistributor>& /*from*/,
                                                         const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LConditionsParam> conditions = NotificationParam<LConditionsParam>(notification);
    if (conditions.IsNull())
        return 1;
    if ((conditions->previous & kHoverOrHighlight) == 0 && (conditions->current & kHoverOrHighlight) != 0)
    {
        // Time spent off the channel does not count towards the repeat.
        m_channelRepeat.Resume();
        if (m_pressRegion != 0)
            ShowPressedLook();
    }
    return 1;
}

VxRESULT LScrollbar::ProcessIdle()
{
    const VxRESULT result = LControl::ProcessIdle();
    if (m_pressRegion == 0 || m_channel.IsNull())
        return result;
    PointT<double> pointer{0.0, 0.0};
    if (!PointerInChannel(pointer))
        return result;
    const int axis = Axis();
    const RectT<double> whole{0.0, 0.0, m_channel->GetBounds().width, m_channel->GetBounds().height};
    const double along = pointer.OnAxis(axis) - m_channel->GetLookBounds(-1).PositionOnAxis(axis);
    if (!whole.Contains(pointer) || ClassifyChannelPoint(along) != m_pressRegion)
        return result;
    if (m_channelRepeat.Poll())
    {
        PageStep(m_pressRegion == 2);
        ShowPressedLook();
    }
    return result;
}

// ---- Step buttons and keys ------------------------------------------------------------

NotificationHandlerResultCode LScrollbar::OnStepButton(const RCPtr<LNotificationDistributor>& from,
                                                       const ConstRCPtr<LNotification>& /*notification*/)
{
    const LControl* const sender = dynamic_cast<const LControl*>(from.Get());
    if (sender == nullptr)
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    if (sender->GetName() == kDecreasePart)
        LineStep(false);
    else if (sender->GetName() == kIncreasePart)
        LineStep(true);
    return 1;
}

NotificationHandlerResultCode LScrollbar::OnSiblingKey(const RCPtr<LNotificationDistributor>& /*from*/,
                                                       const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LSiblingKeyParam> sibling = NotificationParam<LSiblingKeyParam>(notification);
    if (sibling.IsNull() || !IsVisible(true))
        return 0;
    struct Binding
    {
        int virtualKey;
        std::uint32_t bit;
        int orientation; // -1 both
        int action;      // 0 line back, 1 line forward, 2 page back, 3 page forward, 4 start, 5 end
    };
    static constexpr Binding kBindings[] = {
        {Vk::kUp, kKeyUp, 1, 0},       {Vk::kDown, kKeyDown, 1, 1},     {Vk::kLeft, kKeyLeft, 0, 0},
        {Vk::kRight, kKeyRight, 0, 1}, {Vk::kPageUp, kKeyPageUp, 1, 2}, {Vk::kPageDown, kKeyPageDown, 1, 3},
        {Vk::kHome, kKeyHome, -1, 4},  {Vk::kEnd, kKeyEnd, -1, 5},
    };
    for (const Binding& binding : kBindings)
    {
        if (sibling->key.code != KeyCode(binding.virtualKey, 0u).code)
            continue;
        if ((static_cast<std::uint32_t>(m_keyMask) & binding.bit) == 0 ||
            (binding.orientation >= 0 && binding.orientation != m_orientation))
            return 0;
        switch (binding.action)
        {
        case 0:
        case 1:
            LineStep(binding.action == 1);
            break;
        case 2:
            SetValue(m_value - m_pageStep);
            break;
        case 3:
            SetValue(m_value + m_pageStep);
            break;
        case 4:
            SetValue(0.0);
            break;
        default:
            SetValue(1.0);
            break;
        }
        sibling->unhandled = 0;
        return 0;
    }
    return 0;
}

VX_NOTIFICATION_HANDLER_CHAIN(LScrollbar, LControl, m_barHandler, IsCreated())
} // namespace Vx

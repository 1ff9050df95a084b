#pragma once

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/ObjectBase/Result.h"

#include <cstdint>

namespace Vx
{
// A thin bar between two panes that the user drags along one axis to move
// the boundary.  The skin ties the layout to it: the splitter is placed at
// the end of its target (its position names a sibling, anchor 0, relative
// part 1), and later siblings (by layout order) are placed or sized against
// the splitter by name.  A drag changes the target's size; its range keeps
// the target and every dependent sibling between its automatic size and its
// maximum (0: none).  A window resize that leaves the splitter outside that
// range resizes the target so that the splitter is back at the nearer end.
// Looks 0-6 as an off button's: normal, hover, pressed, the three with the
// focus, disabled.
class LSplitterBase : public LControl
{
public:
    // Orientations: a horizontal bar moves along Y, a vertical one along X.
    static constexpr std::int32_t kHorizontal = 0;
    static constexpr std::int32_t kVertical = 1;
    // Look columns.
    static constexpr std::int32_t kNormal = 0;
    static constexpr std::int32_t kHover = 1;
    static constexpr std::int32_t kPressed = 2;
    static constexpr std::int32_t kFocusColumns = 3;
    static constexpr std::int32_t kDisabled = 6;
    // The range without any limit.
    static constexpr double kUnlimited = 4503599627370496.0;

    LSplitterBase(const RCPtr<LControl>& parent, const Text& name, std::int32_t orientation);
    ~LSplitterBase() override;

    // The layout's, then the target resized when the splitter left its
    // range.
    VxRESULT OnWindowResized() override;
    // Finds the target, holds the splitter where it is for the drag and
    // computes the range.
    VxRESULT OnDragStart() override;
    // The target's size follows the drag.
    VxRESULT OnDragMoved(const RCPtr<LPointWithModifiersParam>& param) override;
    // The splitter is placed at the target's end again.
    VxRESULT OnDragEnd() override;
    // The range on the drag axis: x and width for a vertical splitter, y and
    // height for a horizontal one.
    VxRESULT ConstrainDrag(RectT<double>& rectangle) override;
    // A left drag drags along the axis; the look follows the conditions.
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    // The control's, then the resize cursor of the axis.
    VxRESULT Initialize() override;

    std::int32_t GetOrientation() const noexcept { return mOrientation; }
    // The range of the last drag, in the pointer's coordinates.
    double GetRangeMin() const noexcept { return mRangeMin; }
    double GetRangeMax() const noexcept { return mRangeMax; }
    // Held during a drag only.
    const RCPtr<LControl>& GetTarget() const noexcept { return mTarget; }

private:
    struct Range
    {
        double min;
        double max;
    };

    // The axis the splitter moves along: 0 X, 1 Y.
    int Axis() const noexcept { return mOrientation == kVertical ? 0 : 1; }
    // The sibling the position names; null without a named reference, and
    // (after an assertion) for a missing sibling, an anchor other than 0 or
    // a relative part other than 1.  bad tells the last two cases apart.
    RCPtr<LControl> FindTarget(bool& bad) const;
    // The target may shrink to its automatic size and grow to its maximum.
    void LimitByTarget(Range& range, double position, const RCPtr<LControl>& target, double size);
    // Each later sibling that is placed or sized against the splitter keeps
    // its automatic size and its maximum.  With fromLayout (a window resize)
    // a sibling's size is the one its layout asks for before its limits
    // (negative when its far edge lies before its start), and siblings whose
    // limits did not change that size are left out.
    void LimitByDependents(Range& range, double position, bool fromLayout);
    void UpdateLook();

    std::int32_t mOrientation;
    double mRangeMin = 0.0;
    double mRangeMax = 0.0;
    double mSavedPositionAbs = 0.0;
    float mSavedPositionRel = 0.0f;
    RCPtr<LControl> mTarget;
    double mTargetStartSize = 0.0;
};

// Created for "Framework.SplitterH": a horizontal bar, dragged vertically.
class LSplitterH : public LSplitterBase
{
public:
    LSplitterH(const RCPtr<LControl>& parent, const Text& name);
    ~LSplitterH() override;
};

// Created for "Framework.SplitterV": a vertical bar, dragged horizontally.
class LSplitterV : public LSplitterBase
{
public:
    LSplitterV(const RCPtr<LControl>& parent, const Text& name);
    ~LSplitterV() override;
};
} // namespace Vx

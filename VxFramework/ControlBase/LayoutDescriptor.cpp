#include "VxFramework/ControlBase/LayoutDescriptor.h"

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Computation/MathUtils.h"

namespace Vx
{
using Text = LLayoutDescriptor::Text;

std::int32_t PositionReference::FromWord(const Text& word)
{
    if (word == "Parent" || word == "Screen")
        return Parent;
    if (word == "Client" || word == "Active Window")
        return Client;
    // Any other word becomes NamedControl, and that word is then the sibling's name.
    return NamedControl;
}

std::int32_t SizeReference::FromWord(const Text& word)
{
    if (word == "Parent" || word == "Screen")
        return Parent;
    if (word == "Client" || word == "Active Window")
        return Client;
    // Only a size can be measured from Self; a position has no such reference.
    if (word == "Self")
        return Self;
    return NamedControl;
}

std::uint8_t LimitReference::FromWord(const Text& word)
{
    // Limits know only Self, so the words "Parent" and "Client" become references to controls with
    // those names.
    return word == "Self" ? Self : NamedControl;
}

std::int32_t TextOverflowType::FromWord(const Text& word)
{
    if (word == "Clip")
        return Clip;
    if (word == "Expand")
        return Expand;
    if (word == "Wrap")
        return Wrap;
    // -1 lets a caller tell an unknown word apart from the three types.
    return -1;
}

bool LLayoutDescriptor::PositionSpec::operator==(const PositionSpec& other) const
{
    // Names are compared only for NamedControl, so two Parent specs that carry different leftover
    // names still compare equal.
    return anchor == other.anchor && reference == other.reference && rel == other.rel && abs == other.abs &&
           docked == other.docked && (reference != PositionReference::NamedControl || controlName == other.controlName);
}

bool LLayoutDescriptor::SizeSpec::operator==(const SizeSpec& other) const
{
    return reference == other.reference && rel == other.rel && abs == other.abs &&
           (reference != SizeReference::NamedControl || controlName == other.controlName);
}

bool LLayoutDescriptor::LimitSpec::operator==(const LimitSpec& other) const
{
    return reference == other.reference && rel == other.rel && abs == other.abs &&
           (reference != LimitReference::NamedControl || controlName == other.controlName);
}

LLayoutDescriptor::LLayoutDescriptor() = default;

LLayoutDescriptor::LLayoutDescriptor(const LLayoutDescriptor& other) = default;

LLayoutDescriptor::~LLayoutDescriptor() = default;

void LLayoutDescriptor::Clone(RCPtr<LLayoutDescriptor>& out) const
{
    // The descriptor is built through the copy constructor, since assignment is deleted.
    out = new LLayoutDescriptor(*this);
}

namespace
{
// Axis 0 or 1; any other logs an assertion.
bool IsAxis(int axis)
{
    if (axis == 0 || axis == 1)
        return true;
    VX_ASSERT_FALSE();
    return false;
}

// The axis to read: any other than 0 or 1 reads X, after an assertion.
int ReadAxis(int axis)
{
    // Getters fall back to X; setters call IsAxis themselves and return an error instead.
    return IsAxis(axis) ? axis : 0;
}
} // namespace

LLayoutDescriptor::PositionSpec LLayoutDescriptor::GetPositionSpec(int axis) const
{
    const auto a = OnAxis(ReadAxis(axis));
    return PositionSpec{a.anchor, a.positionReference, a.positionControlName, a.positionRel, a.positionAbs, a.docked};
}

LLayoutDescriptor::SizeSpec LLayoutDescriptor::GetSizeSpec(int axis) const
{
    const auto a = OnAxis(ReadAxis(axis));
    return SizeSpec{a.sizeReference, a.sizeControlName, a.sizeRel, a.sizeAbs};
}

LLayoutDescriptor::LimitSpec LLayoutDescriptor::GetMinimumSpec(int axis) const
{
    const auto a = OnAxis(ReadAxis(axis));
    return LimitSpec{a.minReference, a.minControlName, a.minRel, a.minAbs};
}

LLayoutDescriptor::LimitSpec LLayoutDescriptor::GetMaximumSpec(int axis) const
{
    const auto a = OnAxis(ReadAxis(axis));
    return LimitSpec{a.maxReference, a.maxControlName, a.maxRel, a.maxAbs};
}

VxRESULT LLayoutDescriptor::SetPositionSpec(int axis, const PositionSpec& spec)
{
    // For a bad axis the setter returns VXR_E_INVALIDARG and writes nothing.
    if (!IsAxis(axis))
        return VXR_E_INVALIDARG;
    // a is const, but its members are references into this descriptor, so the assignments below
    // write the descriptor itself.
    const auto a = OnAxis(axis);
    a.anchor = spec.anchor;
    a.positionReference = spec.reference;
    a.positionControlName = spec.controlName;
    a.positionRel = spec.rel;
    a.positionAbs = spec.abs;
    a.docked = spec.docked;
    return VXR_OK;
}

VxRESULT LLayoutDescriptor::SetSizeSpec(int axis, const SizeSpec& spec)
{
    if (!IsAxis(axis))
        return VXR_E_INVALIDARG;
    const auto a = OnAxis(axis);
    a.sizeReference = spec.reference;
    a.sizeControlName = spec.controlName;
    a.sizeRel = spec.rel;
    a.sizeAbs = spec.abs;
    return VXR_OK;
}

VxRESULT LLayoutDescriptor::SetMinimumSpec(int axis, const LimitSpec& spec)
{
    if (!IsAxis(axis))
        return VXR_E_INVALIDARG;
    const auto a = OnAxis(axis);
    a.minReference = spec.reference;
    a.minControlName = spec.controlName;
    a.minRel = spec.rel;
    a.minAbs = spec.abs;
    return VXR_OK;
}

VxRESULT LLayoutDescriptor::SetMaximumSpec(int axis, const LimitSpec& spec)
{
    if (!IsAxis(axis))
        return VXR_E_INVALIDARG;
    const auto a = OnAxis(axis);
    a.maxReference = spec.reference;
    a.maxControlName = spec.controlName;
    a.maxRel = spec.rel;
    a.maxAbs = spec.abs;
    return VXR_OK;
}

bool LLayoutDescriptor::IsDockedOn(int axis) const
{
    // There is no axis check here: any axis other than 0 reads Y.
    return OnAxis(axis).docked;
}

std::int32_t LLayoutDescriptor::GetTextOverflowType(int axis) const
{
    // As with IsDockedOn, any axis other than 0 reads Y.
    return OnAxis(axis).textOverflow;
}

void LLayoutDescriptor::SwapContents(LLayoutDescriptor& a, LLayoutDescriptor& b, bool keep)
{
    // Copies, since the descriptor has no assignment: the kept fields are
    // taken from them afterwards.
    const LLayoutDescriptor oldA(a);
    // Both copies are taken before anything is written; otherwise filling b would read a's already
    // overwritten fields.
    const LLayoutDescriptor oldB(b);
    const auto assign = [keep](LLayoutDescriptor& to, const LLayoutDescriptor& from, const LLayoutDescriptor& own) {
        // Fields read from from are always exchanged. Fields read from kept are exchanged only
        // without keep, since with keep kept is the target's own old values.
        const LLayoutDescriptor& kept = keep ? own : from;
        to.ClipToParent = from.ClipToParent;
        to.Z_Order = from.Z_Order;
        to.TabStop = from.TabStop;
        to.IsVisible = kept.IsVisible;
        to.IsEnabled = kept.IsEnabled;
        for (int axis = 0; axis < 2; ++axis)
        {
            const auto t = to.OnAxis(axis);
            const auto f = from.OnAxis(axis);
            const auto k = kept.OnAxis(axis);
            t.docked = f.docked;
            t.anchor = f.anchor;
            t.positionReference = f.positionReference;
            t.positionControlName = f.positionControlName;
            t.positionRel = f.positionRel;
            // With keep, a position at Abs 10 keeps 10 while taking the other descriptor's
            // reference, name and Rel fraction.
            t.positionAbs = k.positionAbs;
            t.sizeReference = f.sizeReference;
            t.sizeControlName = f.sizeControlName;
            t.sizeRel = f.sizeRel;
            t.sizeAbs = k.sizeAbs;
            t.minReference = f.minReference;
            t.minControlName = f.minControlName;
            t.minRel = f.minRel;
            t.minAbs = k.minAbs;
            t.maxReference = f.maxReference;
            t.maxControlName = f.maxControlName;
            t.maxRel = f.maxRel;
            t.maxAbs = k.maxAbs;
            t.textOverflow = k.textOverflow;
        }
        to.TextDecoration = kept.TextDecoration;
        to.LayoutOrder = from.LayoutOrder;
    };
    // a takes b's old fields, and with keep it takes its own old values for the kept fields; b
    // mirrors this.
    assign(a, oldB, oldA);
    assign(b, oldA, oldB);
}

void LLayoutDescriptor::RenameControlReferences(const Text& oldName, const Text& newName)
{
    for (int axis = 0; axis < 2; ++axis)
    {
        const auto a = OnAxis(axis);
        // All four names are renamed whenever they match, even for references that are not
        // NamedControl.
        for (Text* name : {&a.positionControlName, &a.sizeControlName, &a.minControlName, &a.maxControlName})
        {
            if (*name == oldName)
                *name = newName;
        }
    }
}

int LLayoutDescriptor::CompareTabOrder(const LLayoutDescriptor& a, const LLayoutDescriptor& b)
{
    return a.TabStop < b.TabStop ? -1 : (b.TabStop < a.TabStop ? 1 : 0);
}

int LLayoutDescriptor::CompareZOrder(const LLayoutDescriptor& a, const LLayoutDescriptor& b)
{
    if (a.ClipToParent != b.ClipToParent)
        return a.ClipToParent ? -1 : 1;
    // For example, a descriptor docked on both axes (2) sorts after one docked on X only (1).
    const int dockedA = int(a.XIsDocked) + int(a.YIsDocked);
    const int dockedB = int(b.XIsDocked) + int(b.YIsDocked);
    if (dockedA != dockedB)
        return dockedA < dockedB ? -1 : 1;
    return a.Z_Order < b.Z_Order ? -1 : (b.Z_Order < a.Z_Order ? 1 : 0);
}

namespace
{
double Round(double value)
{
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return RoundHalfAwayFromZero<double>(value);
}

// What the rectangle of one control is measured against.
struct ReferenceFrame
{
    const LControl* control = nullptr; // the parent; null for a top-level control
    // Where the parent's whole rectangle starts, in its client coordinates.
    PointT<double> outerOrigin;
    PointT<double> outerExtent;
    PointT<double> clientExtent;
    PointT<double> scroll;
    // Read only when there is no parent control.
    PointT<double> freeOrigin;
};

// The position and extent of a named sibling on the axis.  A sibling docked
// on the axis carries the parent's scroll in its position, which is taken
// out.  A missing sibling logs an assertion and counts as (0, 0); without a
// parent the free origin stands in with no extent.
void FindSibling(const ReferenceFrame& frame, const Text& name, int axis, double& position, double& extent)
{
    if (frame.control == nullptr)
    {
        // Without a parent, a named sibling resolves to the free origin with no extent.
        position = frame.freeOrigin.OnAxis(axis);
        extent = 0.0;
        return;
    }
    const LControl* const sibling = frame.control->FindChildUnreferenced(name);
    if (sibling == nullptr)
    {
        // A missing sibling counts as lying at the origin with zero extent.
        VX_ASSERT_FALSE();
        position = 0.0;
        extent = 0.0;
        return;
    }
    const RectT<double>& bounds = sibling->GetBounds();
    position = bounds.PositionOnAxis(axis);
    extent = bounds.ExtentOnAxis(axis);
    if (sibling->IsDocked(axis))
        position -= frame.scroll.OnAxis(axis);
}

// The left (top) edge and the size of one axis, before rounding.  The axis's
// fields are read in place: copying the specs would copy their control names
// on every layout run.
void CalcAxis(const LLayoutDescriptor& layout, const ReferenceFrame& frame, int axis, double& left, double& size)
{
    const auto fields = layout.OnAxis(axis);
    // The float copy drives the range tests and the float divisions below; the double copy places
    // the left edge.
    const float anchorF = fields.anchor;
    const double anchor = anchorF;
    const Text& positionName = fields.positionControlName;
    const float positionRel = fields.positionRel;
    const double positionAbs = fields.positionAbs;
    const bool docked = fields.docked;
    const std::int32_t sizeSpecReference = fields.sizeReference;
    const Text& sizeName = fields.sizeControlName;
    const float sizeRel = fields.sizeRel;
    const double sizeAbs = fields.sizeAbs;

    double p = 0.0;
    std::int32_t positionReference = fields.positionReference;
    // An out-of-range reference asserts and is treated as NamedControl.
    if (positionReference != PositionReference::Parent && positionReference != PositionReference::Client &&
        positionReference != PositionReference::NamedControl)
    {
        VX_ASSERT_FALSE();
        positionReference = PositionReference::NamedControl;
    }
    if (positionReference == PositionReference::Parent)
        p = Round(positionRel * frame.outerExtent.OnAxis(axis)) + positionAbs + frame.outerOrigin.OnAxis(axis);
    else if (positionReference == PositionReference::Client)
        p = Round(positionRel * frame.clientExtent.OnAxis(axis)) + positionAbs;
    else
    {
        double siblingPosition = 0.0;
        double siblingExtent = 0.0;
        FindSibling(frame, positionName, axis, siblingPosition, siblingExtent);
        // The Rel fraction is taken of the sibling's extent and measured from the sibling's own
        // position.
        p = Round(positionRel * siblingExtent) + siblingPosition + positionAbs;
    }

    if (sizeSpecReference == SizeReference::Self)
    {
        // With Self, Abs is the size; a negative size asserts and becomes 0.
        size = sizeAbs;
        if (size < 0.0)
        {
            VX_ASSERT_FALSE();
            size = 0.0;
        }
    }
    else
    {
        double origin = 0.0;
        double extent = 0.0;
        std::int32_t sizeReference = sizeSpecReference;
        if (sizeReference != SizeReference::Parent && sizeReference != SizeReference::Client &&
            sizeReference != SizeReference::NamedControl)
        {
            VX_ASSERT_FALSE();
            sizeReference = SizeReference::NamedControl;
        }
        if (sizeReference == SizeReference::Parent)
        {
            origin = frame.outerOrigin.OnAxis(axis);
            extent = frame.outerExtent.OnAxis(axis);
        }
        else if (sizeReference == SizeReference::Client)
            extent = frame.clientExtent.OnAxis(axis);
        else
            FindSibling(frame, sizeName, axis, origin, extent);
        // q is where the far edge should land, measured like the position but from the size's own
        // reference.
        const double q = Round(sizeRel * extent) + origin + sizeAbs;

        // The far edge lands on q on whichever side of the position point it
        // lies, as far as the anchor admits that side.
        const double d = q - p;
        // With anchor 0.5, p 100 and q 150, d is 50 and the size is 100, so left is 50 and the
        // right edge lands on 150. With anchor 0, d must be positive; with anchor 1, d must be
        // negative.
        if (d > 0.0 && anchorF >= 0.0f && anchorF < 1.0f)
            size = static_cast<double>(1.0f / (1.0f - anchorF)) * d;
        else if (d < 0.0 && anchorF > 0.0f && anchorF <= 1.0f)
            size = static_cast<double>(-1.0f / anchorF) * d;
        else
            size = 0.0;
    }
    // The position point lies anchor times size from the left edge.
    left = p - anchor * size;

    if (docked)
        left += frame.scroll.OnAxis(axis);
}
} // namespace

VxRESULT CalcRectangle(const RCPtr<LLayoutDescriptor>& descriptor, const RCPtr<LControl>& reference,
                       const RectT<double>& outerRectangle, const PointT<double>& clientExtent,
                       const PointT<double>& freeOrigin, RectT<double>& out)
{
    // The call fails before out is touched.
    if (descriptor.IsNull())
        return VXR_E_INVALIDARG;

    ReferenceFrame frame;
    frame.control = reference.Get();
    frame.freeOrigin = freeOrigin;
    if (!reference.IsNull())
    {
        // The parent's client coordinates: its client area starts at (0, 0)
        // and its whole rectangle at minus the client rectangle's offset.
        const RectT<double> client = reference->GetLookBounds(-1);
        const RectT<double>& bounds = reference->GetBounds();
        frame.outerOrigin = PointT<double>{-client.x, -client.y};
        frame.outerExtent = PointT<double>{bounds.width, bounds.height};
        frame.clientExtent = PointT<double>{client.width, client.height};
        frame.scroll = reference->GetScrollOffset();
    }
    else
    {
        frame.outerOrigin = outerRectangle.GetOrigin();
        frame.outerExtent = outerRectangle.GetSize();
        frame.clientExtent = clientExtent;
        frame.scroll = PointT<double>::Zero;
    }

    double x = 0.0;
    double width = 0.0;
    double y = 0.0;
    double height = 0.0;
    CalcAxis(*descriptor, frame, 0, x, width);
    // The two axes are computed independently of each other.
    CalcAxis(*descriptor, frame, 1, y, height);

    // Edges, not sizes, are rounded.
    out.x = Round(x);
    out.y = Round(y);
    // For example, x 10.4 and width 10.2 give edges 10 and 21, so the width is 11. Two controls
    // that share an edge before rounding then meet without a gap.
    out.width = Round(x + width) - Round(x);
    out.height = Round(y + height) - Round(y);
    return VXR_OK;
}
} // namespace Vx

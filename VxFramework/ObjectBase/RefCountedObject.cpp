/*
 * Out-of-line members of the intrusive reference-counted base. Release decides, on one atomic view
 * of the packed counts, whether a release is the last outside one. If it is, the contained
 * references are removed before the count drops, and the object deletes itself when the count
 * reaches zero. The file also holds exclusivity switching and the base defaults for assignment,
 * Undo and CreateCopy, which throw, and for ToString, which reports the dynamic type name.
 */
#include "VxFramework/ObjectBase/RefCountedObject.h"

#include "VxFramework/Utilities/DebugTracer.h"
#include "VxFramework/Utilities/Storage/StringT.h"

namespace Vx
{
const char* GetTypeName(const std::type_info& type) noexcept
{
    const char* name = type.name();
    return *name == '*' ? name + 1 : name;
}

void ThrowBadCopyType(const std::type_info& type, const char* path, int line)
{
    ThrowException<std::logic_error>(
        MakeExceptionText(ExceptionKind<std::logic_error>::kText, GetTypeName(type), path, line));
}

LRefCountedObject::LRefCountedObject() noexcept = default;

// A copy is a new object: it starts unreferenced and shareable.
LRefCountedObject::LRefCountedObject(const LRefCountedObject&) noexcept : IUndoable() {}

LRefCountedObject& LRefCountedObject::operator=(const LRefCountedObject&)
{
    VX_THROW(std::domain_error, "Invalid Assignment of RefCountedObject");
}

LRefCountedObject::~LRefCountedObject() = default;

void LRefCountedObject::SetExclusive(bool exclusive)
{
    if (exclusive)
    {
        // A count above one means other holders already share the object, so it cannot be made
        // exclusive; a count of one, the caller's, is accepted.
        if (GetRefCount() > 1)
            VX_THROW(std::runtime_error, "");
        mShareable = false;
    }
    else
    {
        mShareable = true;
    }
}

StringT<char, unsigned short> LRefCountedObject::ToString() const
{
    StringT<char, unsigned short> text("LRefCountedObject::ToString() not overridden. Returning TypeName: ");
    text.Append(GetTypeName());
    return text;
}

void LRefCountedObject::Undo()
{
    VX_THROW(std::logic_error, "Undo() not implemented for RefCountedObject");
}

std::uint32_t LRefCountedObject::AddRef() noexcept
{
    // fetch_add returns the word before the add, so adding one gives the new count, and the mask
    // keeps the cleanup flag and contained count out of the result.
    return RefCountOf(mCounts.fetch_add(1) + 1);
}

std::uint32_t LRefCountedObject::Release()
{
    std::uint64_t counts = mCounts.load();
    for (;;)
    {
        // Outside references are all references minus the contained ones: a count of 3 with 2
        // contained gives 1, so this release must clean up first.
        const std::int64_t outside =
            static_cast<std::int64_t>(RefCountOf(counts)) - static_cast<std::int32_t>(ContainedRefCountOf(counts));
        // Only the release that takes the flag on the counts it saw cleans up;
        // releases from inside RemoveContainedReferences find it taken and
        // only decrement.  Every exchange fails when either count moved since
        // the decision was made, and the decision is made again.
        if (outside == 1 && (counts & kCleaningUp) == 0)
        {
            if (mCounts.compare_exchange_weak(counts, counts | kCleaningUp))
            {
                CleanUpBeforeLastOutsideRelease();
                // fetch_sub returns the word before the decrement, matching the successful
                // exchange below, which leaves counts holding the word it replaced.
                counts = mCounts.fetch_sub(1);
                break;
            }
        }
        else if (mCounts.compare_exchange_weak(counts, counts - 1))
        {
            break;
        }
    }
    // Both paths leave counts as the word before this release's decrement: a count of 1 there
    // gives 0 remaining, and the object deletes itself.
    const std::uint32_t remaining = RefCountOf(counts) - 1;
    if (remaining == 0)
        delete this;
    return remaining;
}

void LRefCountedObject::CleanUpBeforeLastOutsideRelease()
{
    // Read as signed so that a contained count driven below zero is not taken for a large positive
    // one.
    if (static_cast<std::int32_t>(GetContainedRefCount()) > 0)
        RemoveContainedReferences();
    const std::uint64_t counts = mCounts.load();
    // After the parts let go, only the releasing reference should be left; any other count is
    // traced, and the object is not deleted because the decrement leaves references behind.
    if (RefCountOf(counts) != 1)
    {
        DebugTracer::Get().Trace(1, "%s RefCount == %u after RemoveContainedReferences (ContainedRefCount == %u)",
                                 GetTypeName(), RefCountOf(counts), ContainedRefCountOf(counts));
        VX_ASSERT_FALSE();
        // The next last outside release tries again.
        mCounts.fetch_and(~kCleaningUp);
    }
}

VxRESULT LRefCountedObject::RemoveContainedReferences()
{
    const std::uint64_t counts = mCounts.load();
    // The base holds no parts, so the only good state is no contained references and the caller's
    // single reference.
    if (ContainedRefCountOf(counts) == 0 && RefCountOf(counts) == 1)
        return VXR_OK;
    VX_ASSERT_FALSE();
    return VXR_E_FAIL;
}

RCPtr<LRefCountedObject, LRefCountedObject*> LRefCountedObject::CreateCopy() const
{
    VX_THROW(std::logic_error, "CreateCopy() not implemented for RefCountedObject");
}
} // namespace Vx

/*
 * Keeps the process-wide list of version bindings and reads the control surface's hardware
 * revision over MIDI. The singleton is made on the first GetInstance call. Its constructor wraps
 * each row of the common table in its own binding. AddBinding appends under the same mutex that
 * GetBindings holds while it copies the array.
 */
#include "Panel/Engine/TestAppCommon/VersionInfoBinding.h"

#include "Panel/Engine/TestAppCommon/MidiInquirerAndSerialProgrammer.h"
#include "Panel/Engine/TestAppCommon/MidiManager.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/ObjectBase/NoDestructor.h"

#include <cstdint>

namespace Vx
{
namespace
{
using String = StringT<char, unsigned short>;

// The timeout passed to the identity inquiry, in milliseconds.
constexpr std::uint32_t kInquiryTimeoutMs = 1000;
} // namespace

bool BindToFunction::ReadVersion(String& text) const
{
    if (!getter)
    {
        VX_ASSERT_FALSE();
        text = "ERROR";
        return false;
    }
    return getter(text);
}

bool GetControlSurfaceHardwareRevision(String& text)
{
    const RCPtr<LMidiInquirer> inquirer = LMidiInquirer::Create();
    MidiPortProperties properties;
    // A negative answer from the port lookup or the inquiry ends with false and leaves the text as
    // it was.
    if (GetMidiPortPropertiesByFunction(0, 0, properties) < 0)
        return false;
    if (inquirer->Inquire(properties.inputPortName, properties.outputPortName, properties.inquiryDeviceID, 1,
                          kInquiryTimeoutMs) < 0)
        return false;
    text = inquirer->GetHardwareRevisionString();
    return true;
}

VersionInfoBindingFactory::VersionInfoBindingFactory()
{
    CreateCommonVersionInfoBindings();
}

VersionInfoBindingFactory& VersionInfoBindingFactory::GetInstance()
{
    // The function-local static is made once, on the first call, and NoDestructor keeps it from
    // being destroyed.
    static NoDestructor<VersionInfoBindingFactory> factory;
    return *factory.get();
}

void VersionInfoBindingFactory::CreateCommonVersionInfoBindings()
{
    std::uint32_t count = 0;
    const BindToFunction* table = GetCommonBindingTable(count);
    // Each row is copied into its binding, because the constructor takes the policy by value into
    // its base.
    for (std::uint32_t i = 0; i < count; ++i)
        AddBinding(RCPtr<LIVersionInfoBinding>(new LVersionInfoBinding<BindToFunction>(table[i])));
}

RCPtrArray<LIVersionInfoBinding> VersionInfoBindingFactory::GetBindings() const
{
    // Holding the lock during the copy keeps a concurrent AddBinding from changing the array
    // mid-copy.
    const std::lock_guard<std::mutex> lock(mLock);
    return mBindings;
}

void VersionInfoBindingFactory::AddBinding(const RCPtr<LIVersionInfoBinding>& binding)
{
    const std::lock_guard<std::mutex> lock(mLock);
    mBindings.Add(binding);
}
} // namespace Vx

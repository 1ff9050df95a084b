#pragma once

#include "VxFramework/ObjectBase/RefCountedObject.h"
#include "VxFramework/Utilities/Storage/RCPtrArray.h"
#include "VxFramework/Utilities/Storage/StringT.h"

#include <functional>
#include <mutex>

namespace Vx
{
template <typename T>
class NoDestructor;

// One version label of the version pages and the code that reads its text.
class IVersionInfoBinding
{
public:
    using String = StringT<char, unsigned short>;

    virtual String GetLabelName() const = 0;
    // True when the text is a reading, false when no version was read (the
    // text then says why, or stays as it was).
    virtual bool GetVersion(String& text) const = 0;

protected:
    ~IVersionInfoBinding() = default;
};

class LIVersionInfoBinding : public IVersionInfoBinding, public virtual LRefCountedObject
{
public:
    ~LIVersionInfoBinding() override = default;
};

// A label name and the function that reads its version.
struct BindToFunction
{
    using String = StringT<char, unsigned short>;
    using Getter = std::function<bool(String&)>;

    String labelName;
    Getter getter;

    // The getter's result; without one an assertion, "ERROR" and false.
    bool ReadVersion(String& text) const;
};

// A binding made from a policy: its label name and its ReadVersion.
template <class P>
class LVersionInfoBinding : public LIVersionInfoBinding, public P
{
public:
    explicit LVersionInfoBinding(const P& policy) : P(policy) {}

    String GetLabelName() const override { return P::labelName; }
    bool GetVersion(String& text) const override { return P::ReadVersion(text); }
};

// The spelling is the interface's own.
class IVersionInfoBingingFactory
{
public:
    virtual RCPtrArray<LIVersionInfoBinding> GetBindings() const = 0;

protected:
    ~IVersionInfoBingingFactory() = default;
};

// The process's version bindings, in the order the version pages show them:
// the nine common ones, then what start-up appends.
class VersionInfoBindingFactory : public IVersionInfoBingingFactory
{
public:
    // Built on first use, with the common bindings; never destroyed.
    static VersionInfoBindingFactory& GetInstance();

    // A copy: bindings appended later are not in it.
    RCPtrArray<LIVersionInfoBinding> GetBindings() const override;
    // At the end; a label name may come twice.
    void AddBinding(const RCPtr<LIVersionInfoBinding>& binding);

    // The nine common bindings' table, in order.  The device's own readings:
    // defined with the device (Panel/Engine/VB05Common/VersionInfoBindingTable.cpp).
    static const BindToFunction* GetCommonBindingTable(std::uint32_t& count);

private:
    friend class NoDestructor<VersionInfoBindingFactory>;
    VersionInfoBindingFactory();
    void CreateCommonVersionInfoBindings();

    mutable std::mutex mLock;
    RCPtrArray<LIVersionInfoBinding> mBindings;
};

// The control surface's hardware revision: the first additional byte of its
// identity reply as "%d", or "N/A" (and true) when the reply has none; false
// with the text unchanged when the port is unknown or the inquiry fails.
bool GetControlSurfaceHardwareRevision(StringT<char, unsigned short>& text);
} // namespace Vx

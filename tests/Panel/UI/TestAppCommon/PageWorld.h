#pragma once

// The pages' world: the fixture skin of tests/Panel/UI/fixtures/serialpage in
// the views' harness, its main control over the engine as the application
// starts it (here without the device library, so that every value is kept
// and posted back by the engine itself), and a device module double as
// "viewDevice" that hands each id to the page attached over it.

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceControlClientInterface.h"
#include "Panel/Engine/TestAppCommon/RootModuleEngine.h"
#include "Panel/Engine/TestAppCommon/TestModule.h"
#include "Panel/Main/ControlRegistrations.h"
#include "Panel/UI/DriverCommon/MainControl.h"
#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/Controls/Panel.h"
#include "tests/Panel/UI/DeviceViewDouble.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ViewHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace VxTest
{
// Owns the ids of the pages attached to it; every other id is its own.
class PageDeviceDouble : public DeviceViewDouble
{
public:
    using DeviceViewDouble::DeviceViewDouble;

    // Attaches the module at the first id; it then owns its span.
    template <class Module>
    void AttachPage(const Vx::RCPtr<Module>& module, std::int32_t firstParamID)
    {
        module->Attach(this, firstParamID, 0);
        mPages.emplace_back(Vx::RCPtr<Vx::LParameterizedModule>(module.Get()),
                            std::make_pair(firstParamID, static_cast<std::int32_t>(Module::kSpan)));
    }

    Vx::RCPtr<Vx::LParameterizedModule> GetModule(std::int32_t paramID) override
    {
        for (const auto& page : mPages)
        {
            if (paramID >= page.second.first && paramID < page.second.first + page.second.second)
                return page.first->GetModule(paramID);
        }
        return Vx::RCPtr<Vx::LParameterizedModule>(this);
    }
    std::int32_t SetValue(const Vx::ParamDescriptor& descriptor, const Vx::Variant& value, std::uint32_t) override
    {
        others.emplace_back(descriptor.mParamID, value);
        return 0;
    }
    using Vx::LControl::SetValue;
    Vx::VxRESULT RemoveContainedReferences() override
    {
        mPages.clear();
        return DeviceViewDouble::RemoveContainedReferences();
    }

    std::vector<std::pair<std::int32_t, Vx::Variant>> others;

private:
    std::vector<std::pair<Vx::RCPtr<Vx::LParameterizedModule>, std::pair<std::int32_t, std::int32_t>>> mPages;
};

inline void RegisterPageTypes(Vx::LControlFactory& factory)
{
    Vx::RegisterApplicationControlTypes(factory);
    factory.RegisterControlType(Vx::LControlFactory::Text("Test.DeviceDouble"), &Vx::CreateControl<PageDeviceDouble>);
}

// An area with a fixture skin of its own names it VX_PAGE_FIXTURE_DIR.
#ifndef VX_PAGE_FIXTURE_DIR
#define VX_PAGE_FIXTURE_DIR VX_SERIALPAGE_FIXTURE_DIR
#endif

inline HarnessSetup PageSetup()
{
    HarnessSetup setup = ViewHarness::Application(VX_PAGE_FIXTURE_DIR);
    setup.registerApplicationTypes = &RegisterPageTypes;
    return setup;
}

// A folder without the device library: the engine keeps values itself.
class NoLibraryDirectory
{
public:
    NoLibraryDirectory()
    {
        char pattern[] = "/tmp/pages-XXXXXX";
        const char* made = mkdtemp(pattern);
        mPath = made != nullptr ? made : "/nonexistent-pages";
    }
    ~NoLibraryDirectory() { rmdir(mPath.c_str()); }
    NoLibraryDirectory(const NoLibraryDirectory&) = delete;
    NoLibraryDirectory& operator=(const NoLibraryDirectory&) = delete;
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

class PageWorld : public ::testing::Test
{
protected:
    PageWorld() { Vx::SetRootModuleEngineProvider(&Provide); }

    ~PageWorld() override
    {
        if (!h.window.IsNull())
            h.window->CreateTopControl(Vx::StringT<char, unsigned short>());
        Engine() = nullptr;
        Vx::SetRootModuleEngineProvider(nullptr);
    }

    // The engine as start-up starts it, then the named top control.
    void StartEngine()
    {
        Engine() = Vx::MakeRCPtr<Vx::LRootModuleEngine>();
        ASSERT_EQ(Engine()->Start(0), 0);
    }

    Vx::RCPtr<Vx::LControl> CreateMain(const char* name)
    {
        const Vx::RCPtr<Vx::LControl> top = h.CreateTop(name);
        device = h.Find<PageDeviceDouble>({"viewDevice"});
        return top;
    }

    // Idle passes until nothing is pending (bounded); a few at least, since
    // what one pass writes is posted for the next.
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
        {
            if (!h.Idle() && i >= 3)
                break;
        }
    }

    // Idle passes until the condition holds, for what a worker (the engine's,
    // a MIDI client's) posts (ControlHarness::IdleUntil).
    template <typename Condition>
    bool IdleUntil(Condition done)
    {
        return h.IdleUntil(done);
    }

    std::int32_t Value(std::int32_t paramID)
    {
        Vx::Variant value;
        Engine()->GetParamValue(Vx::ParamDescriptor(paramID), value);
        return value.GetInt8();
    }

    Vx::Variant RawValue(std::int32_t paramID)
    {
        Vx::Variant value;
        Engine()->GetParamValue(Vx::ParamDescriptor(paramID), value);
        return value;
    }

    static Vx::RCPtr<Vx::LRootModuleEngine> Provide() { return Engine(); }
    static Vx::RCPtr<Vx::LRootModuleEngine>& Engine()
    {
        static Vx::RCPtr<Vx::LRootModuleEngine> engine;
        return engine;
    }

    NoLibraryDirectory directory;
    Vx::ScopedDeviceControlClientDirectory lookup{directory.Path()};
    ViewHarness h{PageSetup()};
    Vx::RCPtr<PageDeviceDouble> device;
};

// Counts the results a module posts.
class ResultRecorder : public Vx::LNotificationClient
{
public:
    Vx::NotificationHandlerResultCode Receive(const Vx::RCPtr<Vx::LNotificationDistributor>&,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override
    {
        const auto* data = dynamic_cast<const Vx::LTestResultNotificationData*>(notification->GetParam().Get());
        results.push_back(data != nullptr ? data->mResult : -1);
        return 0;
    }
    std::vector<std::int32_t> results;
};
} // namespace VxTest

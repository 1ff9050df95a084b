#pragma once

// What the system pages' tests share: the pages' fixture skin
// (fixtures/syspages) in the views' harness, a system tree of their own
// behind the path seam, and for the pages with a status parameter the real
// engine over the simulated device-control library with a device module
// double as "viewDevice" that routes the ids it is told to the page.

#include "JuceBackend/SystemPath.h"
#include "Panel/Engine/TestAppCommon/RootModuleEngine.h"
#include "Panel/Main/ControlRegistrations.h"
#include "Panel/UI/DriverCommon/MainControl.h"
#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/Controls/Panel.h"
#include "sim/SimDeviceControl.h"
#include "tests/Panel/UI/DeviceViewDouble.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ViewHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace VxTest
{
// A directory tree standing for the system's files while the object lives.
class ScopedSystemTree
{
public:
    ScopedSystemTree()
    {
        char pattern[] = "/tmp/vx-syspages-XXXXXX";
        mRoot = ::mkdtemp(pattern);
        mPrevious = Vx::GetSystemPathRoot();
        Vx::SetSystemPathRoot(mRoot);
    }
    ~ScopedSystemTree()
    {
        Vx::SetSystemPathRoot(mPrevious);
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }
    ScopedSystemTree(const ScopedSystemTree&) = delete;
    ScopedSystemTree& operator=(const ScopedSystemTree&) = delete;

    void Write(const std::string& systemPath, const std::string& text) const
    {
        const std::filesystem::path file(mRoot + systemPath);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    void Remove(const std::string& systemPath) const { std::filesystem::remove(mRoot + systemPath); }
    // Where the file of the system path lies in the tree.
    std::string PathOf(const std::string& systemPath) const { return mRoot + systemPath; }

private:
    std::string mRoot;
    std::string mPrevious;
};

// The device module: hands each id it was told to the module that owns it.
class RoutingDevice : public DeviceViewDouble
{
public:
    using DeviceViewDouble::DeviceViewDouble;

    using Vx::LControl::GetParent;
    using Vx::LControl::GetValue;
    using Vx::LControl::SetValue;

    // Attaches the module at the id below this device, as its system tests
    // container would.
    void Route(Vx::LParameterizedModule& module, std::int32_t firstParamID)
    {
        mRoutes[firstParamID] = &module;
        module.Attach(this, firstParamID, 0);
    }

    Vx::RCPtr<Vx::LParameterizedModule> GetModule(std::int32_t paramID) override
    {
        const auto route = mRoutes.find(paramID);
        return route == mRoutes.end() ? nullptr : Vx::RCPtr<Vx::LParameterizedModule>(route->second);
    }

private:
    std::map<std::int32_t, Vx::LParameterizedModule*> mRoutes;
};

inline void RegisterSystemPagesTypes(Vx::LControlFactory& factory)
{
    Vx::RegisterApplicationControlTypes(factory);
    factory.RegisterControlType(Vx::StringT<char, unsigned short>("Test.DeviceDouble"),
                                &Vx::CreateControl<RoutingDevice>);
}

inline HarnessSetup SystemPagesSetup()
{
    // The fixture folder lies beside the views' golden pictures.
    HarnessSetup setup = ViewHarness::Application(ViewHarness::Application().goldens + "/../fixtures/syspages");
    setup.registerApplicationTypes = &RegisterSystemPagesTypes;
    return setup;
}

// A page with a status parameter under a main control beside the engine, on
// the system pages' fixture skin unless told another.
class StatusPageTest : public ::testing::Test
{
protected:
    explicit StatusPageTest(const HarnessSetup& setup = SystemPagesSetup()) : h(setup)
    {
        Vx::SetRootModuleEngineProvider(&Engine);
    }
    ~StatusPageTest() override
    {
        sEngine = nullptr;
        Vx::SetRootModuleEngineProvider(nullptr);
    }

    // The engine as start-up starts it; then the main control of the name,
    // before any idle pass; then the first idle pass, in which the engine
    // lists every value, still empty.
    void StartEngine()
    {
        sEngine = Vx::MakeRCPtr<Vx::LRootModuleEngine>();
        ASSERT_EQ(sEngine->Start(0), 0);
    }
    void CreateMain(const char* top)
    {
        main = Vx::RCPtr<Vx::LMainControl>(dynamic_cast<Vx::LMainControl*>(h.CreateTop(top).Get()));
        ASSERT_FALSE(main.IsNull());
        device = h.Find<RoutingDevice>({"viewDevice"});
        ASSERT_FALSE(device.IsNull());
    }
    void FirstIdle()
    {
        CaptureStderr quiet;
        h.Idle();
        quiet.Finish();
    }

    // The status parameter as the engine holds it.
    std::int32_t Cached(std::int32_t paramID) const
    {
        Vx::Variant value;
        sEngine->GetParamValue(Vx::ParamDescriptor(paramID), value);
        return value.GetTag() == Vx::Variant::T_NONE ? -1 : value.GetInt32();
    }

    // Idle passes (without moving the clock) until the predicate holds.
    template <class Predicate>
    bool IdleUntil(Predicate done)
    {
        return h.IdleUntil(done);
    }

    static Vx::RCPtr<Vx::LRootModuleEngine> Engine() { return sEngine; }
    static inline Vx::RCPtr<Vx::LRootModuleEngine> sEngine;

    ScopedSystemTree tree;
    Sim::SimDeviceControlLibrary library;
    ViewHarness h;
    Vx::RCPtr<Vx::LMainControl> main;
    Vx::RCPtr<RoutingDevice> device;
};
} // namespace VxTest

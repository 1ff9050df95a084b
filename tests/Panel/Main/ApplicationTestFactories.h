#pragma once

// Start-up's test engine and test factories as the process's for a scope, so
// that the application's skin can be created outside the application: its
// test sequence pages make their engines when they are created.

#include "Panel/Engine/TestAppCommon/TestFactory.h"
#include "Panel/Main/TestRegistrations.h"

namespace VxTest
{
class ScopedApplicationTestFactories
{
public:
    ScopedApplicationTestFactories()
    {
        Engines() = Vx::MakeRCPtr<Vx::LTestEngineFactory>();
        Vx::RegisterTestEngineCreators(*Engines());
        Tests() = Vx::MakeRCPtr<Vx::LTestFactory>();
        Vx::RegisterTestCreators(*Tests());
        Vx::SetTestFactoryProviders([] { return Engines(); }, [] { return Tests(); });
    }
    ~ScopedApplicationTestFactories()
    {
        Vx::SetTestFactoryProviders(nullptr, nullptr);
        Engines() = nullptr;
        Tests() = nullptr;
    }
    ScopedApplicationTestFactories(const ScopedApplicationTestFactories&) = delete;
    ScopedApplicationTestFactories& operator=(const ScopedApplicationTestFactories&) = delete;

private:
    static Vx::RCPtr<Vx::LTestEngineFactory>& Engines()
    {
        static Vx::RCPtr<Vx::LTestEngineFactory> factory;
        return factory;
    }
    static Vx::RCPtr<Vx::LTestFactory>& Tests()
    {
        static Vx::RCPtr<Vx::LTestFactory> factory;
        return factory;
    }
};
} // namespace VxTest

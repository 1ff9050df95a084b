#pragma once

#include "Panel/Engine/TestAppCommon/TestModule.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <cstdint>

namespace Vx
{
// The status labels the skins create.
struct GenericTestStatusLabelTag
{
};

// A status label's look for each test status.  The look order of a status
// skin is untested, failed, passed, testing; inconclusive shares the testing
// look and only the text tells the two apart.
template <class Tag>
struct TestStatusMultiLookLabelTraits;

template <>
struct TestStatusMultiLookLabelTraits<GenericTestStatusLabelTag>
{
    static constexpr std::int8_t kLooks[] = {0, 1, 2, 3, 3};

    // A status outside 0..4 (negative ones too): an assertion and look 0.
    static std::int32_t StatusToLookIndex(ITestModule::TestResult status)
    {
        const auto index = static_cast<std::uint32_t>(status);
        if (index < sizeof(kLooks))
            return kLooks[index];
        VX_ASSERT_FALSE();
        return 0;
    }
};
} // namespace Vx

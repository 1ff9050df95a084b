#include "Panel/Engine/TestAppCommon/AppNotificationIds.h"

#include "VxFramework/Notification/NotificationIds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
// The application's ids share the framework's namespace and its interning
// table, so an application id spelled like a framework id would be delivered
// to the framework's handlers as well.
TEST(AppNotificationIds, EveryApplicationIdIsADistinctNidNameApartFromTheFrameworkIds)
{
    std::set<std::string> framework(std::begin(Vx::Nid::kAll), std::end(Vx::Nid::kAll));
    std::set<std::string> seen;
    for (const char* id : Vx::Nid::kAllApplication)
    {
        const std::string text(id);
        EXPECT_EQ(text.rfind("NID_", 0), 0u) << text;
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_"), std::string::npos) << text;
        EXPECT_TRUE(seen.insert(text).second) << text << " twice";
        EXPECT_EQ(framework.count(text), 0u) << text << " is also a framework id";
    }
}
} // namespace

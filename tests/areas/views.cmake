# The application's views and their records: the main control beside the
# engine over the simulated device-control library, test-module views, status
# labels, control paths, the page kit and its test-run link, the page of the
# recipe in docs/pages.md on its fixture skin (fixtures/views), the test
# binding tables and the application's control types, on the views' harness
# where a view needs a window.
vx_add_test(views
  SOURCES
    Panel/Main/ControlRegistrationsTest.cpp
    Panel/UI/DriverCommon/MainControlTest.cpp
    Panel/UI/TestAppCommon/PageSupportTest.cpp
    Panel/UI/TestAppCommon/RecipePage.cpp
    Panel/UI/TestAppCommon/RecipePageTest.cpp
    Panel/UI/TestAppCommon/TestEntryTest.cpp
    Panel/UI/TestAppCommon/TestModuleControlTest.cpp
    Panel/UI/TestAppCommon/TestModuleViewTest.cpp
    Panel/UI/TestAppCommon/TestRunLinkTest.cpp
    Panel/UI/TestAppCommon/TestStatusMultiLookLabelTest.cpp
    Panel/UI/TestAppCommon/UIUtilsTest.cpp
  LIBS Panel VxViewHarness DeviceSim)
if(TARGET test_views)
  # The simulated library binds its framework calls to the executable's.
  set_target_properties(test_views PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(test_views SimDeviceControlClients)
endif()

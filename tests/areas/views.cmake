# The application's views and their records: test-module views, status
# labels, control paths, the test binding tables and the application's
# control types, on the views' harness where a view needs a window.
vx_add_test(views
  SOURCES
    Panel/Main/ControlRegistrationsTest.cpp
    Panel/UI/TestAppCommon/TestEntryTest.cpp
    Panel/UI/TestAppCommon/TestModuleControlTest.cpp
    Panel/UI/TestAppCommon/TestModuleViewTest.cpp
    Panel/UI/TestAppCommon/TestStatusMultiLookLabelTest.cpp
    Panel/UI/TestAppCommon/UIUtilsTest.cpp
  LIBS Panel VxViewHarness)

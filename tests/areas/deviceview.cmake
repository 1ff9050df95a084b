# The device view and its pages: tab views, the reset button, the test pages,
# the device view's start-up, gates and reset actions, and the shutdown by the
# power key, on the views' harness beside the simulated device-control library.
vx_add_test(deviceview
  SOURCES
    Panel/UI/DeviceViewTest.cpp
    Panel/UI/TestAppCommon/TabControlTestModuleViewTest.cpp
    Panel/UI/VB05Common/VB05TestAppDeviceViewTest.cpp
  LIBS Panel VxViewHarness VxTestSupport DeviceSim)
if(TARGET test_deviceview)
  # The simulated library binds its framework calls to the executable's.
  set_target_properties(test_deviceview PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(test_deviceview SimDeviceControlClients)
endif()

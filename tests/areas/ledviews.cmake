# The LED test and RGB LED calibration pages on their fixture skin in the
# views' harness, driven through the simulated controller board's encoder,
# pads, LEDs and calibration table, beside the engine (without the device
# library).
vx_add_test(ledviews
  SOURCES
    Panel/UI/TestAppCommon/LEDTestViewTest.cpp
    Panel/UI/TestAppCommon/RGBLEDCalibrationViewTest.cpp
  LIBS Panel VxViewHarness DeviceSim)
if(TARGET test_ledviews)
  # The simulated library binds its framework calls to the executable's.
  set_target_properties(test_ledviews PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(test_ledviews SimDeviceControlClients)
  target_compile_definitions(test_ledviews PRIVATE
    VX_PAGE_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/Panel/UI/fixtures/ledviews")
endif()

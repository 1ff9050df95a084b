# The touch panel page with its follow-finger and match-finger tests and the
# display page: on the views' harness with a fixture skin of their own (read
# as the pages' world's skin), beside the engine (without the device
# library), the simulated sequencer with its controller board's encoder and
# a system tree holding the backlight.
vx_add_test(touchpages
  SOURCES
    Panel/UI/VB05Common/TouchPanelPagesTest.cpp
    Panel/UI/VB05Common/DisplayTestViewTest.cpp
    # Fingers on the simulated device's turned panel, the whole input path.
    Panel/UI/VB05Common/TouchInputPathTest.cpp
    JuceBackend/DisplayTestSupport.cpp
  LIBS Panel VxViewHarness DeviceSim)
if(TARGET test_touchpages)
  # The simulated library binds its framework calls to the executable's.
  set_target_properties(test_touchpages PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(test_touchpages SimDeviceControlClients)
  target_compile_definitions(test_touchpages PRIVATE
    VX_SERIALPAGE_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/Panel/UI/fixtures/touchpages"
    VX_TOUCHPAGES_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/Panel/UI/golden")
endif()

# From a finger's move on the simulated device's panel to the flip that shows
# the follow-finger test's marker there, split into its stages.
vx_add_benchmark(touch_latency
  SOURCES benchmarks/TouchLatencyBenchmark.cpp JuceBackend/DisplayTestSupport.cpp
  LIBS Panel VxViewHarness VxTestSupport DeviceSim GTest::gtest)
if(TARGET bench_touch_latency)
  target_include_directories(bench_touch_latency PRIVATE ${PROJECT_SOURCE_DIR})
  # The simulated library binds its framework calls to the executable's.
  set_target_properties(bench_touch_latency PROPERTIES ENABLE_EXPORTS ON)
  target_compile_definitions(bench_touch_latency PRIVATE
    VX_SERIALPAGE_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/Panel/UI/fixtures/touchpages")
endif()

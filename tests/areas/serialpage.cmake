# The serial number page, the manual verification panel, the MIDI monitor and
# the remote player control page: on the views' harness with a fixture skin
# of their own, beside the engine (cached, without the device library), the
# simulated sequencer with its controller board, the simulated sound card and
# the simulated boot loader tools.
vx_add_test(serialpage
  SOURCES
    Panel/UI/TestAppCommon/ManualVerificationTestPanelTest.cpp
    Panel/UI/TestAppCommon/MidiMonitorPanelTest.cpp
    Panel/UI/TestAppCommon/SerialTestViewTest.cpp
    Panel/UI/VB05Common/RemotePlayerControlTestViewTest.cpp
  LIBS Panel VxViewHarness DeviceSim DeviceSimAlsa)
if(TARGET test_serialpage)
  # The simulated library binds its framework calls to the executable's.
  set_target_properties(test_serialpage PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(test_serialpage SimDeviceControlClients)
endif()
if(TARGET test_serialpage)
  target_compile_definitions(test_serialpage PRIVATE
    VX_SERIALPAGE_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/Panel/UI/fixtures/serialpage")
endif()

vx_add_benchmark(serial_page
  SOURCES benchmarks/SerialPageBenchmark.cpp
  LIBS Panel VxViewHarness VxTestSupport DeviceSim GTest::gtest)
if(TARGET bench_serial_page)
  target_include_directories(bench_serial_page PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(bench_serial_page PRIVATE
    VX_SERIALPAGE_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/Panel/UI/fixtures/serialpage")
endif()

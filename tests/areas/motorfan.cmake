# The platter motor and the fan: the motor's MIDI bytes, the motor test against
# the simulated board's motor, the motor's firmware version by identity
# inquiry, the fan controller's serial link and the fan test against the
# simulated fan controller on a pseudo-terminal.
vx_add_test(motorfan
  SOURCES
    Panel/Engine/RN31MotorMidiProtocolTest.cpp
    Panel/Engine/RN31MotorTestTest.cpp
    Panel/Engine/FanControlInterfaceTest.cpp
    Panel/Engine/RN31FanTestTest.cpp
    Panel/Engine/VersionInfoBindingTest.cpp
  LIBS Panel DeviceSim)
vx_add_fuzzer(fan_report LIBS Panel)
vx_add_fuzzer(midi_replies LIBS Panel)

vx_add_benchmark(version_refresh
  SOURCES benchmarks/VersionRefreshBenchmark.cpp
  LIBS Panel DeviceSim VxTestSupport GTest::gtest)
if(TARGET bench_version_refresh)
  target_include_directories(bench_version_refresh PRIVATE ${PROJECT_SOURCE_DIR})
endif()

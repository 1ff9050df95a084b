# The MIDI test labels and pages: switches, pots, encoders and the platter
# judged by what the simulated controller board plays through the real MIDI
# client, beside the real engine over the simulated device-control library.
vx_add_test(midilabels
  SOURCES
    Panel/UI/TestAppCommon/MidiLabelTestSupport.cpp
    Panel/UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabelTest.cpp
    Panel/UI/TestAppCommon/TurnedControlLabelsTest.cpp
    Panel/UI/TestAppCommon/MidiTestModuleViewTest.cpp
    Panel/UI/TestAppCommon/MidiLabelThreadsTest.cpp
  LIBS Panel VxViewHarness DeviceSim)
if(TARGET test_midilabels)
  # The simulated library binds its framework calls to the executable's.
  set_target_properties(test_midilabels PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(test_midilabels SimDeviceControlClients)
endif()
if(TARGET test_midilabels)
  target_compile_definitions(test_midilabels PRIVATE
    VX_MIDILABELS_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/Panel/UI/fixtures/midilabels")
endif()

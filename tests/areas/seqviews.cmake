# The sequence pages and the version views: the real test engines and
# sequence executer with scripted tests, the main control beside the engine
# over the simulated device-control library, on the views' harness with a
# fixture skin of their own; the simulator's touch scripts.
vx_add_test(seqviews
  SOURCES
    Panel/UI/TestAppCommon/TestSequenceViewTest.cpp
    Panel/UI/TestAppCommon/VersionViewsTest.cpp
    Panel/UI/VB05Common/MemoryTestViewTest.cpp
    sim/SimTouchScriptTest.cpp
  LIBS Panel VxViewHarness DeviceSim)
if(TARGET test_seqviews)
  # The simulated library binds its framework calls to the executable's.
  set_target_properties(test_seqviews PROPERTIES ENABLE_EXPORTS ON)
  target_compile_definitions(test_seqviews PRIVATE VX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(test_seqviews SimDeviceControlClients)
endif()

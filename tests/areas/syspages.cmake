# The system pages: the super-capacitor, MAC address, system information and
# system status pages on their fixture skin in the views' harness, over a
# system tree and the simulated tools of their own, the status pages beside
# the engine over the simulated device-control library.
vx_add_test(syspages
  SOURCES
    Panel/UI/VB05Common/MACTestViewTest.cpp
    Panel/UI/VB05Common/SuperCapTestViewTest.cpp
    Panel/UI/VB05Common/SystemInfoViewTest.cpp
    Panel/UI/VB05Common/SystemStatusPanelTest.cpp
  LIBS Panel VxViewHarness DeviceSim)
if(TARGET test_syspages)
  # The simulated library binds its framework calls to the executable's.
  set_target_properties(test_syspages PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(test_syspages SimDeviceControlClients)
endif()

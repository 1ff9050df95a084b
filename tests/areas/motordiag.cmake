# The motor diagnostic page on its fixture skin in the views' harness, its
# buttons judged by what the simulated controller board's platter motor
# receives and does through the real MIDI client and manager.
vx_add_test(motordiag
  SOURCES
    Panel/UI/MotorDiagnosticViewTest.cpp
  LIBS Panel VxViewHarness DeviceSim)

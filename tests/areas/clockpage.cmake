# The clock page: its labels, choices and writes on its fixture skin in the
# views' harness, over the simulated clock behind the device-calls seam.
vx_add_test(clockpage
  SOURCES
    Panel/UI/VB05Common/RTCTestViewTest.cpp
  LIBS Panel VxViewHarness DeviceSim)

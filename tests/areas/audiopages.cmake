# The audio output pages: the output select panel, the audio output
# configuration page and the audio output test's tab page on their fixture
# skin in the views' harness, playing on the simulated four-output card.
vx_add_test(audiopages
  SOURCES
    Panel/UI/TestAppCommon/OutputSelectPanelTest.cpp
    Panel/UI/TestAppCommon/AudioOutTestViewsTest.cpp
  LIBS Panel VxViewHarness DeviceSimAlsa)

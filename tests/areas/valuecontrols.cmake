# The stock controls that show or set a value: sliders, knobs, level meters,
# progress bars, numeric up-downs, drop-downs, combo boxes and combo sliders,
# on the control harness.
vx_add_controls_test(valuecontrols SOURCES
  # The sliders and the knob.
  VxFramework/Controls/KnobTest.cpp
  VxFramework/Controls/SliderPicturesTest.cpp
  VxFramework/Controls/SliderTest.cpp
  # Level meter and progress bar.
  VxFramework/Controls/LevelMeterTest.cpp
  VxFramework/Controls/ProgressBarTest.cpp
  # The numeric up-down.
  VxFramework/Controls/NumericUpDownTest.cpp)

# The stock controls: the combo box, the checked combo box, the multi-column
# list box and the combo slider, on the control harness.
vx_add_controls_test(combos SOURCES
  VxFramework/Controls/CheckedComboBoxTest.cpp
  VxFramework/Controls/ComboBoxTest.cpp
  VxFramework/Controls/ComboSliderTest.cpp
  VxFramework/Controls/MultiColumnListBoxTest.cpp)

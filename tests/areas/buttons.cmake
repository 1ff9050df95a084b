# The stock controls: buttons, multi-state buttons, labels, tool tips, the
# status bar, the tab control and the splitters, and the framework's stock
# type table, on the control harness.
vx_add_controls_test(buttons SOURCES
  VxFramework/Controls/ButtonPicturesTest.cpp
  VxFramework/Controls/ButtonTest.cpp
  VxFramework/Controls/LabelTest.cpp
  VxFramework/Controls/MultiStateButtonTest.cpp
  VxFramework/Controls/SplitterTest.cpp
  VxFramework/Controls/StatusBarTest.cpp
  VxFramework/Controls/StockControlTypesTest.cpp
  VxFramework/Controls/TabControlTest.cpp
  VxFramework/Controls/ToolTipTest.cpp)

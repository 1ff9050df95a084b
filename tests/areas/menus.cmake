# The stock controls: menu descriptors and the popup, main and combo menus, on
# the control harness.
vx_add_controls_test(menus SOURCES
  VxFramework/Controls/MenuDescriptorTest.cpp
  VxFramework/Controls/PopupMenuTest.cpp
  VxFramework/Controls/MainMenuTest.cpp)

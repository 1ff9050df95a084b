# The stock controls: menu descriptors, the popup, main and combo menus and the
# tree view, on the control harness.
vx_add_controls_test(menus SOURCES
  VxFramework/Controls/MenuDescriptorTest.cpp
  VxFramework/Controls/PopupMenuTest.cpp
  VxFramework/Controls/MainMenuTest.cpp
  VxFramework/Controls/TreeViewTest.cpp
  VxFramework/Controls/MenuPicturesTest.cpp
  VxFramework/Controls/TextBoxMenuTest.cpp)

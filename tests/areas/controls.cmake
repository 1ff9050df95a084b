# The stock controls: scroll bar, scroll view and panel.  The other families
# have their own areas (buttons, lists, menus, valuecontrols, textdialogs).
vx_add_controls_test(controls SOURCES
  VxFramework/Controls/PanelTest.cpp
  VxFramework/Controls/ScrollBarTest.cpp
  VxFramework/Controls/ScrollViewTest.cpp)

# The stock controls: the text box, dialogs and the file dropper, on the
# control harness.
vx_add_controls_test(textdialogs SOURCES
  VxFramework/Controls/FileDropperTest.cpp
  # The dialog, and the dialog run modally on the simulated display.
  VxFramework/Controls/DialogTest.cpp
  VxFramework/Controls/DialogModalTest.cpp
  JuceBackend/DisplayTestSupport.cpp
  # The text box.
  VxFramework/Controls/TextBoxTest.cpp)
if(TARGET test_textdialogs)
  target_link_libraries(test_textdialogs PRIVATE DeviceSim)
endif()
# Typed and pasted text in a text box on the controls' harness.
if(VX_BUILD_TESTS)
  vx_add_fuzzer(text_box_input LIBS VxControlHarness)
endif()

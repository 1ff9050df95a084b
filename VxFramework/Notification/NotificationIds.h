#pragma once

// The framework's notification ids: what the control base, the stock controls,
// the application object, the clipboard and the MIDI service send and handle.
// Ids are compared by their interned text, so these texts are the protocol:
// they are kept exactly as the skins, hot-key tables and the application use
// them, misspellings included.  The application's own ids live with the
// application.

namespace Vx::Nid
{
// Application object and notification centres.
inline constexpr char kAppExitReq[] = "NID_APP_EXIT_REQ";
inline constexpr char kIdle[] = "NID_IDLE";
inline constexpr char kSetStatusText[] = "NID_SET_STATUS_TEXT";

// Clipboard requests, posted to the application's centre.
inline constexpr char kEditCutReq[] = "NID_EDIT_CUT_REQ";
inline constexpr char kEditCopyReq[] = "NID_EDIT_COPY_REQ";
inline constexpr char kEditPasteReq[] = "NID_EDIT_PASTE_REQ";
inline constexpr char kEditDeleteReq[] = "NID_EDIT_DELETE_REQ";

// The MIDI service, for every captured message.
inline constexpr char kMidiDataCaptured[] = "NID_MIDI_DATA_CAPTURED";

// Every control: conditions.
inline constexpr char kConditionChange[] = "NID_CONDITION_CHANGE";
inline constexpr char kHasFocusConditionChange[] = "NID_HAS_FOCUS_CONDITION_CHANGE";
inline constexpr char kContainsFocusConditionChange[] = "NID_CONTAINS_FOCUS_CONDITION_CHANGE";
inline constexpr char kHoverConditionChange[] = "NID_HOVER_CONDITION_CHANGE";
inline constexpr char kCaptureConditionChange[] = "NID_CAPTURE_CONDITION_CHANGE";
inline constexpr char kLeftDragConditionChange[] = "NID_LEFT_DRAG_CONDITION_CHANGE";
inline constexpr char kMiddleDragConditionChange[] = "NID_MIDDLE_DRAG_CONDITION_CHANGE";
inline constexpr char kRightDragConditionChange[] = "NID_RIGHT_DRAG_CONDITION_CHANGE";
inline constexpr char kEnabledConditionChange[] = "NID_ENABLED_CONDITION_CHANGE";
// Spelled "VISIBLITY" on the wire.
inline constexpr char kVisibilityConditionChange[] = "NID_VISIBLITY_CONDITION_CHANGE";

// Every control: pointer, value, scrolling and keys.
inline constexpr char kMouseDown[] = "NID_MOUSE_DOWN";
inline constexpr char kMouseMove[] = "NID_MOUSE_MOVE";
inline constexpr char kMouseUp[] = "NID_MOUSE_UP";
inline constexpr char kLeftClick[] = "NID_LEFT_CLICK";
inline constexpr char kMiddleClick[] = "NID_MIDDLE_CLICK";
inline constexpr char kRightClick[] = "NID_RIGHT_CLICK";
inline constexpr char kValueChange[] = "NID_VALUE_CHANGE";
inline constexpr char kScrollOffsetChange[] = "NID_SCROLL_OFFSET_CHANGE";
inline constexpr char kSiblingKey[] = "NID_SIBLING_KEY";

// Stock controls.
inline constexpr char kButtonAutoRepeat[] = "NID_BUTTON_AUTOREPEAT";
inline constexpr char kSimulateClick[] = "NID_SIMULATE_CLICK";
inline constexpr char kClientExtentChange[] = "NID_CLIENT_EXTENT_CHANGE";
inline constexpr char kSelectionChange[] = "NID_SELECTION_CHANGE";
inline constexpr char kItemActivated[] = "NID_ITEM_ACTIVATED";
inline constexpr char kItemCheckChange[] = "NID_ITEM_CHECK_CHANGE";
inline constexpr char kItemCheckboxClicked[] = "NID_ITEM_CHECKBOX_CLICKED";
inline constexpr char kItemDoubleClicked[] = "NID_ITEM_DOUBLE_CLICKED";
inline constexpr char kItemRightClick[] = "NID_ITEM_RIGHT_CLICK";
inline constexpr char kItemHoverConditionChange[] = "NID_ITEM_HOVER_CONDITION_CHANGE";
inline constexpr char kItemLeftDragConditionChange[] = "NID_ITEM_LEFT_DRAG_CONDITION_CHANGE";
inline constexpr char kTabSelected[] = "NID_TAB_SELECTED";
inline constexpr char kTabBecomingUnselected[] = "NID_TAB_BECOMING_UNSELECTED";
inline constexpr char kTabButtonClicked[] = "NID_TAB_BUTTON_CLICKED";
inline constexpr char kValueChangeCapture[] = "NID_VALUE_CHANGE_CAPTURE";
inline constexpr char kValueChangeKeyDown[] = "NID_VALUE_CHANGE_KEY_DOWN";
inline constexpr char kValueChangeKeyUp[] = "NID_VALUE_CHANGE_KEY_UP";
inline constexpr char kClipLightUnlatched[] = "NID_CLIPLIGHT_UNLATCHED";
inline constexpr char kDropDownOpening[] = "NID_DROPDOWN_OPENING";
inline constexpr char kTextBoxTextChange[] = "NID_TEXTBOX_TEXT_CHANGE";
inline constexpr char kTextBoxValidating[] = "NID_TEXTBOX_VALIDATING";
inline constexpr char kTextBoxValidated[] = "NID_TEXTBOX_VALIDATED";
inline constexpr char kDialogClosing[] = "NID_DIALOG_CLOSING";
inline constexpr char kDialogClosed[] = "NID_DIALOG_CLOSED";

// Every id above, so that a check can walk them.
inline constexpr const char* kAll[] = {
    kAppExitReq,
    kIdle,
    kSetStatusText,
    kEditCutReq,
    kEditCopyReq,
    kEditPasteReq,
    kEditDeleteReq,
    kMidiDataCaptured,
    kConditionChange,
    kHasFocusConditionChange,
    kContainsFocusConditionChange,
    kHoverConditionChange,
    kCaptureConditionChange,
    kLeftDragConditionChange,
    kMiddleDragConditionChange,
    kRightDragConditionChange,
    kEnabledConditionChange,
    kVisibilityConditionChange,
    kMouseDown,
    kMouseMove,
    kMouseUp,
    kLeftClick,
    kMiddleClick,
    kRightClick,
    kValueChange,
    kScrollOffsetChange,
    kSiblingKey,
    kButtonAutoRepeat,
    kSimulateClick,
    kClientExtentChange,
    kSelectionChange,
    kItemActivated,
    kItemCheckChange,
    kItemCheckboxClicked,
    kItemDoubleClicked,
    kItemRightClick,
    kItemHoverConditionChange,
    kItemLeftDragConditionChange,
    kTabSelected,
    kTabBecomingUnselected,
    kTabButtonClicked,
    kValueChangeCapture,
    kValueChangeKeyDown,
    kValueChangeKeyUp,
    kClipLightUnlatched,
    kDropDownOpening,
    kTextBoxTextChange,
    kTextBoxValidating,
    kTextBoxValidated,
    kDialogClosing,
    kDialogClosed,
};
} // namespace Vx::Nid

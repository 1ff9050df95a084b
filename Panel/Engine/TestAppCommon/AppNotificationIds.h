#pragma once

// The application's own notification ids, beside the framework's
// (VxFramework/Notification/NotificationIds.h) in the same namespace: what the
// engines, the device-control model and the pages send and handle.  Ids are
// compared by their interned text, so these texts are the protocol and stay
// exactly as they are.  Data only, so that the engine and the views both
// include it.

namespace Vx::Nid
{
// The engines, on the "application" centre.
inline constexpr char kTestStarted[] = "NID_TEST_STARTED";
inline constexpr char kTestCompleted[] = "NID_TEST_COMPLETED";
inline constexpr char kTestLogChanged[] = "NID_TEST_LOG_CHANGED";

// A sequence executer, to its own clients, without a parameter.
inline constexpr char kTestSequenceStarted[] = "NID_TEST_SEQUENCE_STARTED";
inline constexpr char kTestSequenceCompleted[] = "NID_TEST_SEQUENCE_COMPLETED";

// A test module, to its own clients, with an LTestResultNotificationData.
inline constexpr char kNewTestModuleTestResult[] = "NID_NEW_TEST_MODULE_TEST_RESULT";

// The device-control model, on the "application" centre.
inline constexpr char kParamModuleStateChange[] = "NID_PARAM_MODULE_STATE_CHANGE";
inline constexpr char kDeviceConnectionStateChange[] = "NID_DEVICE_CONNECTION_STATE_CHANGE";
inline constexpr char kRemoteDeviceListChange[] = "NID_REMOTE_DEVICE_LIST_CHANGE";
inline constexpr char kParamModuleChangeReq[] = "NID_PARAM_MODULE_CHANGE_REQ";

// A MIDI input device came (status 0) or went (status 1), on the
// "application" centre, with an LMidiDeviceConnectionStatusChangedNotification.
inline constexpr char kMidiInputDeviceConnectionStatusChanged[] = "NID_MIDI_INPUT_DEVICE_CONNECTION_STATUS_CHANGED";

// Import and export of settings, on the "application" centre.
inline constexpr char kImportExportEngineImportStarted[] = "NID_IMPORT_EXPORT_ENGINE_IMPORT_STARTED";
inline constexpr char kImportExportEngineImportFinished[] = "NID_IMPORT_EXPORT_ENGINE_IMPORT_FINISHED";

// The pages' own: what a MIDI worker posts for the UI thread to apply.
inline constexpr char kUpdateUi[] = "NID_UPDATE_UI";
inline constexpr char kLedTestGotoNextSubtest[] = "NID_LED_TEST_GOTO_NEXT_SUBTEST";
inline constexpr char kLedTestGotoPrevSubtest[] = "NID_LED_TEST_GOTO_PREV_SUBTEST";
inline constexpr char kDisplayTestViewEncoderSteps[] = "NID_DISPLAY_TEST_VIEW_ENCODER_STEPS";
inline constexpr char kCtpTestViewEncoderSteps[] = "NID_CTP_TEST_VIEW_ENCODER_STEPS";
inline constexpr char kRemotePlayerControlMessageReceived[] = "NID_REMOTE_PLAYER_CONTROL_MESSAGE_RECEIVED";
// On the "application" centre when a worker changed what a MIDI test label's
// arrow should show; the label named in it applies its latest state.
inline constexpr char kMidiTestLabelArrowUpdate[] = "NID_MIDI_TEST_LABEL_ARROW_UPDATE";
// The same when the worker decided a status: the label writes its latest.
inline constexpr char kMidiTestLabelStatusUpdate[] = "NID_MIDI_TEST_LABEL_STATUS_UPDATE";
// Through an output selection panel's own distributor, without a parameter,
// after every change the operator made.
inline constexpr char kOutputSelectionChanged[] = "NID_OUTPUT_SELECTION_CHANGED";

// Every id above, so that a check can walk them.
inline constexpr const char* kAllApplication[] = {
    kTestStarted,
    kTestCompleted,
    kTestLogChanged,
    kTestSequenceStarted,
    kTestSequenceCompleted,
    kNewTestModuleTestResult,
    kParamModuleStateChange,
    kDeviceConnectionStateChange,
    kRemoteDeviceListChange,
    kParamModuleChangeReq,
    kMidiInputDeviceConnectionStatusChanged,
    kImportExportEngineImportStarted,
    kImportExportEngineImportFinished,
    kUpdateUi,
    kLedTestGotoNextSubtest,
    kLedTestGotoPrevSubtest,
    kDisplayTestViewEncoderSteps,
    kCtpTestViewEncoderSteps,
    kRemotePlayerControlMessageReceived,
    kMidiTestLabelArrowUpdate,
    kMidiTestLabelStatusUpdate,
    kOutputSelectionChanged,
};
} // namespace Vx::Nid

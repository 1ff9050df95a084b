// The version bindings: the common table, the factory's list, and the motor
// controller's firmware version read by identity inquiry from the simulated
// control surface.

#include "Panel/Engine/TestAppCommon/VersionInfoBinding.h"
#include "Panel/Engine/RN31MotorFirmwareVersionBinding.h"

#include "tests/Panel/Engine/TestAppCommon/MidiProtocolTestSupport.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace VxTest;
using namespace std::chrono_literals;
using String = Vx::StringT<char, unsigned short>;
using Vx::BindToRN31MidiInquiryMotorFirmwareVersion;

namespace
{
// Each binding's label is collected in array order, so whole lists can be compared.
std::vector<std::string> LabelsOf(const Vx::RCPtrArray<Vx::LIVersionInfoBinding>& bindings)
{
    std::vector<std::string> labels;
    for (std::uint32_t i = 0; i < bindings.GetCount(); ++i)
        labels.emplace_back(bindings[i]->GetLabelName().GetCString());
    return labels;
}

// Each call builds a new binding object, so two calls give two distinct bindings with the same
// label.
Vx::RCPtr<Vx::LIVersionInfoBinding> MotorBinding()
{
    return Vx::RCPtr<Vx::LIVersionInfoBinding>(new Vx::LVersionInfoBinding<BindToRN31MidiInquiryMotorFirmwareVersion>(
        BindToRN31MidiInquiryMotorFirmwareVersion(String("motorFirmwareVersionLabel"), 0)));
}

// The control surface with its identity's additional data, found at (0, 0).
class MotorFirmwareVersion : public MidiWorld
{
protected:
    void SetUp() override
    {
        MidiWorld::SetUp();
        // The through port is removed before the manager is installed, so it is absent when ports
        // are detected.
        UnplugMidiThrough();
        CaptureStderr capture;
        InstallManager();
        // The captured text is only evaluated when the assertion fails, so Finish is called again
        // below to end the capture when it passes.
        ASSERT_EQ(manager->DetectPorts(), 0) << capture.Finish();
        capture.Finish();
    }

    void SetAdditionalData(const std::vector<uint8_t>& data)
    {
        // The identity is copied, only its additional data is replaced, and it is installed back,
        // so the other fields stay as the board had them.
        auto identity = board->getIdentity();
        identity.additionalData = data;
        board->setIdentity(identity);
    }

    // The binding's reading, with the time it took.
    bool Read(const Vx::RCPtr<Vx::LIVersionInfoBinding>& binding, std::string& text, double* seconds = nullptr)
    {
        // Starting from a non-empty text shows that GetVersion overwrites it on failure as well as
        // on success.
        String out("before");
        CaptureStderr capture;
        const auto start = std::chrono::steady_clock::now();
        const bool read = binding->GetVersion(out);
        if (seconds != nullptr)
            *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        capture.Finish();
        text = out.GetCString();
        return read;
    }
};
} // namespace

TEST_F(MotorFirmwareVersion, TheDigitsOfTheAdditionalData)
{
    struct Case
    {
        std::vector<uint8_t> data;
        bool read;
        const char* text;
    };
    // Fewer than five bytes, including none, reads false with the text UNKNOWN.
    const Case cases[] = {
        {{0x00, 0x01, 0x02, 0x00, 0x05}, true, "18.5"},
        {{0x00, 0x00, 0x01, 0x00, 0x00}, true, "1.0"},
        {{0x7F, 0x0F, 0x0F, 0x0A, 0x0B, 0x01}, true, "255.171"}, // more bytes: the first five count
        {{0x00, 0x01, 0x02, 0x00}, false, "UNKNOWN"},
        {{}, false, "UNKNOWN"},
    };
    const auto binding = MotorBinding();
    EXPECT_STREQ(binding->GetLabelName().GetCString(), "motorFirmwareVersionLabel");
    // Counting from here leaves out requests made during set-up.
    const int requestsBefore = board->getNumIdentityRequests();
    for (const Case& c : cases)
    {
        SetAdditionalData(c.data);
        std::string text;
        EXPECT_EQ(Read(binding, text), c.read) << c.text;
        EXPECT_EQ(text, c.text);
    }
    // Each reading asks the board again, addressed to every device.
    EXPECT_EQ(board->getNumIdentityRequests() - requestsBefore, static_cast<int>(std::size(cases)));
    // The last message the board received must match the inquiry's exact bytes.
    EXPECT_EQ(BoardMessages(*board).back(), (Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
}

TEST_F(MotorFirmwareVersion, AMalformedReplyOrNoneIsUnknownAfterTheTimeLimit)
{
    SetAdditionalData({0x00, 0x01, 0x02, 0x00, 0x05});
    const auto binding = MotorBinding();
    struct Case
    {
        const char* what;
        std::vector<std::vector<uint8_t>> answer;
    };
    for (const Case& c : {Case{"no answer", {}},
                          Case{"a reply cut short", {{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x3A, 0x51, 0x0E, 0xF7}}},
                          Case{"a lone note", {{0x90, 0x3C, 0x7F}}}})
    {
        SCOPED_TRACE(c.what);
        // An empty answer list leaves the board silent; otherwise it sends the listed messages
        // instead of a proper reply.
        board->setIdentityAnswer(c.answer);
        const int requestsBefore = board->getNumIdentityRequests();
        std::string text;
        double seconds = 0.0;
        EXPECT_FALSE(Read(binding, text, &seconds));
        EXPECT_EQ(text, "UNKNOWN");
        // Not before the time limit ran out (the wait keeps the monotonic
        // clock, as this measure does), and it ran out once: one request,
        // not one per attempt.
        EXPECT_GE(seconds, 0.9);
        // Waiting for the board to go idle lets a late second request be counted.
        ASSERT_TRUE(board->waitUntilIdle());
        EXPECT_EQ(board->getNumIdentityRequests() - requestsBefore, 1);
    }

    // Unplugged: the port cannot open, which fails at once.
    board->unplug();
    std::string text;
    EXPECT_FALSE(Read(binding, text));
    EXPECT_EQ(text, "UNKNOWN");

    // No manager: no port names.
    scope.reset();
    EXPECT_FALSE(Read(binding, text));
    EXPECT_EQ(text, "UNKNOWN");
}

TEST(VersionBindings, TheFactoryHandsOutCopiesInOrder)
{
    Vx::VersionInfoBindingFactory& factory = Vx::VersionInfoBindingFactory::GetInstance();
    // GetInstance returns the same object on every call.
    EXPECT_EQ(&factory, &Vx::VersionInfoBindingFactory::GetInstance());
    const auto before = factory.GetBindings();
    const std::vector<std::string> common{"socVariantLabel",
                                          "wifiBluetoothModuleLabel",
                                          "touchPanelFirmwareVersionLabel",
                                          "linuxKernelVersionLabel",
                                          "vb05BoardHardwareRevisionLabel",
                                          "midiControllerFirmwareVersionLabel",
                                          "controlSurfaceHardwareRevisionLabel",
                                          "deviceSoftwareVersionLabel",
                                          "testAppVersionLabel"};
    // The nine common bindings come first; entries after them may already have been added
    // elsewhere in the process.
    ASSERT_GE(before.GetCount(), 9u);
    const auto labels = LabelsOf(before);
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 9), common);

    factory.AddBinding(MotorBinding());
    factory.AddBinding(MotorBinding());
    const auto after = factory.GetBindings();
    // An earlier copy keeps what it had; the same label may come twice.
    EXPECT_EQ(LabelsOf(before), labels);
    ASSERT_EQ(after.GetCount(), before.GetCount() + 2);
    EXPECT_EQ(LabelsOf(after).back(), "motorFirmwareVersionLabel");
    EXPECT_EQ(LabelsOf(after)[after.GetCount() - 2], "motorFirmwareVersionLabel");
    EXPECT_EQ(after[0].Get(), before[0].Get()) << "copies share the bindings";

    String text;
    // Index 8 is the ninth common entry, testAppVersionLabel.
    EXPECT_TRUE(after[8]->GetVersion(text));
    EXPECT_STREQ(text.GetCString(), "1.0.7");
}

TEST(VersionBindings, ABindingWithoutAGetterIsAnError)
{
    const Vx::RCPtr<Vx::LIVersionInfoBinding> binding(
        new Vx::LVersionInfoBinding<Vx::BindToFunction>(Vx::BindToFunction{String("emptyLabel"), {}}));
    String text("before");
    CaptureStderr capture;
    EXPECT_FALSE(binding->GetVersion(text));
    const std::string err = capture.Finish();
    // A binding without a getter writes ERROR, not UNKNOWN, and reports from
    // VersionInfoBinding.cpp on stderr.
    EXPECT_STREQ(text.GetCString(), "ERROR");
    EXPECT_NE(err.find("VersionInfoBinding.cpp"), std::string::npos) << err;
}

TEST_F(MotorFirmwareVersion, TheControlSurfaceRevisionIsTheFirstAdditionalByte)
{
    String text("before");
    SetAdditionalData({0x2A, 0x01});
    {
        CaptureStderr capture;
        EXPECT_TRUE(Vx::GetControlSurfaceHardwareRevision(text));
    }
    // The first additional byte, 0x2A, prints in decimal as 42.
    EXPECT_STREQ(text.GetCString(), "42");
    SetAdditionalData({});
    {
        CaptureStderr capture;
        EXPECT_TRUE(Vx::GetControlSurfaceHardwareRevision(text));
    }
    // No additional data still succeeds, with N/A as the text.
    EXPECT_STREQ(text.GetCString(), "N/A");
    // No port for the function: false, the text as it was.
    scope.reset();
    text = "before";
    EXPECT_FALSE(Vx::GetControlSurfaceHardwareRevision(text));
    EXPECT_STREQ(text.GetCString(), "before");
}

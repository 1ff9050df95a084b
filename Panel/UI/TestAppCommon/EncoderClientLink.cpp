/*
 * Holds one page's encoder client. Create makes the client with the page as its receiver and
 * raises the page's contained reference count by one. Release closes the client, takes the page
 * back from it and lowers the count once. The remaining calls pass through to the client and do
 * nothing, or fail, when there is no client.
 */
#include "Panel/UI/TestAppCommon/EncoderClientLink.h"

#include "VxFramework/ObjectBase/Exception.h"

namespace Vx
{
void EncoderClientLink::Create(LEncoderMidiClientCallbackReceiver& page, const char* message, const Where& where)
{
    mClient = LEncoderMidiClient::CreateForFunction(0, 0, RCPtr<LEncoderMidiClientCallbackReceiver>(&page));
    if (mClient.IsNull())
        ThrowNullPointer(message != nullptr ? message : "", where.file_name(), static_cast<int>(where.line()));
    // The count is raised only after a client exists, so a throw above leaves mCounted false and
    // Release gives nothing back.
    page.AdjustContainedRefCount(1);
    mCounted = true;
}

void EncoderClientLink::SetPatterns(const MidiMessage& decrement, const MidiMessage& increment)
{
    if (!mClient.IsNull())
        mClient->SetPatterns(decrement, increment);
}

void EncoderClientLink::SetPatternsFrom(const RCPtr<LStringTable>& params, MidiMessage& decrement,
                                        MidiMessage& increment)
{
    if (ReadEncoderMessages(params, decrement, increment))
        SetPatterns(decrement, increment);
}

VxRESULT EncoderClientLink::Open()
{
    return mClient.IsNull() ? VXR_E_FAIL : mClient->Open();
}

void EncoderClientLink::Close()
{
    if (!mClient.IsNull())
        mClient->Close();
}

void EncoderClientLink::Release(LEncoderMidiClientCallbackReceiver& page)
{
    if (!mClient.IsNull())
    {
        mClient->Close();
        mClient->SetReceiver(nullptr);
    }
    if (mCounted)
    {
        // The flag is cleared first, so a second Release never lowers the page's count again.
        mCounted = false;
        page.AdjustContainedRefCount(-1);
    }
}
} // namespace Vx

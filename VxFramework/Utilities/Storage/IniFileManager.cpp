/*
 * Keeps settings files open as XNode trees and reads and writes typed values in them through
 * handles, under a per-file section prefix. CIniFileManagerProxy keeps one record per open file in
 * MemberData; a handle is a record's address, and every call first finds it in that table, so a
 * closed or unknown handle gives kNotOpen. Opening loads the file, carries over an older file's
 * settings, or builds a tree from the new-file template. Setters only mark the record modified;
 * Save, Close with save, or CloseAll write it back, and a record with an empty path is never
 * written. LIniFileManager owns one proxy and forwards each call to it.
 */
#include "VxFramework/Utilities/Storage/IniFileManager.h"

#include "VxFramework/Utilities/Storage/VxArray.h"
#include "VxFramework/Utilities/Storage/XNode.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace Vx
{
struct CIniFileManagerProxy::MemberData
{
    struct IniFileInfo
    {
        String path;
        // The section with '.' replaced by '_', then '.': every key is looked
        // up as prefix + key.
        String sectionPrefix;
        // The settings tree that FindKey and CreateKey search with sectionPrefix + key.
        XNodeRef root;
        // Set by every setter and kept after a failed write, so the next Save tries again; cleared
        // only once WriteToFile reports success.
        bool modified = false;
    };

    // The handle is the record's address; it is only ever dereferenced after
    // it has been found in this table.
    IniFileInfo* Lookup(IniFileHandle handle) const
    {
        for (std::uint32_t i = 0; i < files.GetCount(); ++i)
        {
            if (*files.GetAtConst(i) == handle)
                return *files.GetAtConst(i);
        }
        return nullptr;
    }

    void Forget(IniFileInfo* info)
    {
        for (std::uint32_t i = 0; i < files.GetCount(); ++i)
        {
            if (*files.GetAt(i) == info)
            {
                // The record leaves the table before it is freed, so a handle to it then fails
                // Lookup and gives kNotOpen.
                files.RemoveSpace(i, 1);
                break;
            }
        }
        delete info;
    }

    // Owns every record: each pointer was made by new in OpenCarryingOver and is deleted by Forget
    // or by the proxy's destructor.
    Array<IniFileInfo*> files;
};

namespace
{
using IniFileInfo = CIniFileManagerProxy::MemberData::IniFileInfo;

std::string_view View(const IIniFileManager::String& text)
{
    const char* characters = text.GetCString();
    // A null C string reads as an empty view and is never passed to strlen.
    return characters != nullptr ? std::string_view(characters, std::strlen(characters)) : std::string_view();
}

std::string KeyPath(const IniFileInfo& info, const IIniFileManager::String& key)
{
    // Example: section "a.b" gives the prefix "a_b.", so key "x" is looked up as "a_b.x".
    std::string path(View(info.sectionPrefix));
    path += View(key);
    return path;
}

XNode* FindKey(const IniFileInfo& info, const IIniFileManager::String& key)
{
    // Flags 0: a plain lookup that creates nothing, so getters and RemoveArrayItem leave the tree
    // untouched.
    return info.root->Find(KeyPath(info, key), 0);
}

XNode* CreateKey(IniFileInfo& info, const IIniFileManager::String& key)
{
    // A key that no file could hold is refused before anything is created.
    const std::string path = KeyPath(info, key);
    if (!XNode::IsWritableText(path))
        return nullptr;
    // With kFindCreate a missing key is created; a null result reaches the caller as kFailed.
    return info.root->Find(path, XNode::kFindCreate);
}

// Whether the file at path holds no setting the reader could take: it is
// missing, or a regular file the reader refuses although it is within the
// reader's bound (empty, or cut short by an interrupted write).  A file too
// large for the reader, or no regular file, may hold settings of another kind.
bool HoldsNoSetting(const char* path)
{
    struct stat info;
    // A stat failure counts as holding no setting only when the file does not exist; any other
    // error keeps the file, so nothing is carried over onto it.
    if (::stat(path, &info) != 0)
        return errno == ENOENT;
    // Called only after Load failed, so a regular file within the bound here is one the reader
    // refused.
    return S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= XNode::kMaxDocumentSize;
}

bool IsEmptyFile(const char* path)
{
    struct stat info;
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

// The settings of the older file, when it is a regular file the reader takes;
// else null, with one line on stderr (none when there is no such file).
XNodeRef LoadOlderSettings(const char* path, const char* olderPath)
{
    struct stat info;
    if (::stat(olderPath, &info) != 0)
    {
        if (errno != ENOENT)
            std::fprintf(stderr, "%s: the settings of %s are not carried over: %s\n", path, olderPath,
                         std::strerror(errno));
        return XNodeRef();
    }
    if (!S_ISREG(info.st_mode))
    {
        std::fprintf(stderr, "%s: the settings of %s are not carried over: it is not a regular file\n", path,
                     olderPath);
        return XNodeRef();
    }
    // Checked before Load so that an oversized file is reported with its size rather than as
    // unreadable.
    if (static_cast<std::uint64_t>(info.st_size) > XNode::kMaxDocumentSize)
    {
        std::fprintf(stderr,
                     "%s: the settings of %s are not carried over: it holds %llu bytes, more than the %zu a "
                     "settings file may hold\n",
                     path, olderPath, static_cast<unsigned long long>(info.st_size), XNode::kMaxDocumentSize);
        return XNodeRef();
    }
    XNodeRef root = XNode::Load(olderPath, nullptr);
    if (!root)
        std::fprintf(stderr, "%s: the settings of %s are not carried over: the file cannot be read as settings\n", path,
                     olderPath);
    return root;
}

std::int32_t TruncateReal(float value)
{
    // NaN has no integer value; it reads as 0.
    if (std::isnan(value))
        return 0;
    // As a float this literal is 2^31, so every float from 2^31 up clamps, while the largest float
    // below it, 2147483520, converts exactly.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    // Truncates toward zero: 2.9f gives 2 and -2.9f gives -2.
    return static_cast<std::int32_t>(value);
}
} // namespace

CIniFileManagerProxy::CIniFileManagerProxy() : mData(new MemberData) {}

CIniFileManagerProxy::~CIniFileManagerProxy()
{
    // Records are freed here without being saved; CloseAll is the call that writes pending
    // changes.
    for (std::uint32_t i = 0; i < mData->files.GetCount(); ++i)
        delete *mData->files.GetAt(i);
    delete mData;
}

std::int32_t CIniFileManagerProxy::Initialize()
{
    // Nothing to prepare: the table is made by the constructor.
    return kOk;
}

std::int32_t CIniFileManagerProxy::CloseAll()
{
    while (mData->files.GetCount() > 0)
    {
        // Taken from the end, so Forget's removal shifts no other entry.
        IniFileInfo* info = *mData->files.GetAt(mData->files.GetCount() - 1);
        // A failed save is not reported; the record is dropped all the same.
        Save(info);
        mData->Forget(info);
    }
    return kOk;
}

std::int32_t CIniFileManagerProxy::Open(const String& path, const String& section, const String& applicationName,
                                        IniFileHandle& handle)
{
    // An empty older path means nothing is carried over.
    return OpenCarryingOver(path, String(), section, applicationName, handle);
}

std::int32_t CIniFileManagerProxy::OpenCarryingOver(const String& path, const String& olderPath, const String& section,
                                                    const String& applicationName, IniFileHandle& handle)
{
    handle = nullptr;
    // An in-memory record is never matched against open files, so several may be open at once, and
    // Save never writes one.
    const bool inMemory = View(path).empty();
    for (std::uint32_t i = 0; i < mData->files.GetCount() && !inMemory; ++i)
    {
        IniFileInfo* open = *mData->files.GetAt(i);
        if (std::strcmp(open->path.GetCString(), path.GetCString()) == 0)
        {
            // The existing record comes back unchanged: its section prefix stays, whatever section
            // this call names.
            handle = open;
            return kAlreadyOpen;
        }
    }

    std::string prefix(View(section));
    for (char& c : prefix)
    {
        if (c == '.')
            c = '_';
    }
    prefix += '.';

    XNodeRef root;
    bool carried = false;
    if (!inMemory)
    {
        // An empty file is what an interrupted carry-over leaves: no fault of
        // the file to report when the settings are carried over into it.
        const bool carrying = !View(olderPath).empty();
        // With an older file given, an empty file at path is not loaded at all, so root stays null
        // and the carry-over below decides.
        if (!carrying || !IsEmptyFile(path.GetCString()))
            root = XNode::Load(path.GetCString(), nullptr);
        // Only a missing file or one the reader refused takes the older settings; any other file
        // falls to the template, which is written only once a setter has marked it modified.
        if (!root && carrying && HoldsNoSetting(path.GetCString()))
        {
            root = LoadOlderSettings(path.GetCString(), olderPath.GetCString());
            carried = static_cast<bool>(root);
        }
    }
    if (!root)
    {
        // The new-file template; the name is escaped so that any name parses.
        std::string text = "<dict><key>Application</key><string>";
        XNode::AppendEscaped(text, View(applicationName));
        text += "</string></dict>";
        // On a parse failure no record is made and handle stays null.
        root = XNode::Parse(text.data(), text.size(), path.GetCString(), nullptr);
        if (!root)
            return kFailed;
    }

    auto* info = new IniFileInfo;
    info->path = path;
    info->sectionPrefix = String(prefix.c_str());
    info->root = root;
    // On failure the record is freed and handle stays null, so a caller never holds an address
    // outside the table.
    if (Failed(mData->files.Add(info)))
    {
        delete info;
        return kFailed;
    }
    handle = info;

    if (carried)
    {
        // The writer's new file is renamed into place: path holds the older
        // settings whole, or stays as it was.  Until they are written the run
        // keeps them modified, so that its saves write them and never a new
        // file's defaults in their place.
        const int error = root->WriteToFile(path.GetCString(), XNode::kWriteFile);
        info->modified = error != 0;
        if (error != 0)
            std::fprintf(stderr,
                         "%s: the settings of %s could not be carried over: %s; this run starts from them, "
                         "and each save and the next start write them again\n",
                         path.GetCString(), olderPath.GetCString(), std::strerror(error));
    }
    return kOk;
}

std::int32_t CIniFileManagerProxy::Save(IniFileHandle handle)
{
    IniFileInfo* info = mData->Lookup(handle);
    if (info == nullptr)
        return kNotOpen;
    // Nothing pending, or an in-memory record: success without touching the disk.
    if (!info->modified || View(info->path).empty())
        return kOk;
    if (info->root->WriteToFile(info->path.GetCString(), XNode::kWriteFile) != 0)
        return kFailed;
    // Cleared only after the write succeeded; on failure modified stays set and kFailed is
    // returned.
    info->modified = false;
    return kOk;
}

bool CIniFileManagerProxy::KeyExists(IniFileHandle handle, const String& key) const
{
    const IniFileInfo* info = mData->Lookup(handle);
    return info != nullptr && FindKey(*info, key) != nullptr;
}

std::int32_t CIniFileManagerProxy::Close(IniFileHandle handle, bool save)
{
    IniFileInfo* info = mData->Lookup(handle);
    if (info == nullptr)
        return kNotOpen;
    const std::int32_t result = save ? Save(handle) : kOk;
    // The record is forgotten even when the save failed, so its unsaved changes are lost; the
    // caller sees the save's result.
    mData->Forget(info);
    return result;
}

std::int32_t CIniFileManagerProxy::GetInt(IniFileHandle handle, const String& key, std::int32_t defaultValue,
                                          std::int32_t& value) const
{
    // The default is stored first, so value is defined on every return, kNotOpen included.
    value = defaultValue;
    const IniFileInfo* info = mData->Lookup(handle);
    if (info == nullptr)
        return kNotOpen;
    const XNode* node = FindKey(*info, key);
    // A missing key is no error: the default stands.
    if (node == nullptr)
        return kOk;
    switch (node->GetKind())
    {
    case XNode::kInteger: value = node->GetInt(); break;
    // Example: 3.7 gives 3; NaN and values beyond the int32 range go through TruncateReal's cases.
    case XNode::kReal: value = TruncateReal(node->GetReal()); break;
    case XNode::kBool: value = node->GetBool() ? 1 : 0; break;
    // A key of another kind, such as a string holding digits, reads as 0, not as the default.
    default: value = 0; break;
    }
    return kOk;
}

std::int32_t CIniFileManagerProxy::SetInt(IniFileHandle handle, const String& key, std::int32_t value)
{
    IniFileInfo* info = mData->Lookup(handle);
    if (info == nullptr)
        return kNotOpen;
    // Unlike the getters, a setter creates the key when it is missing.
    XNode* node = CreateKey(*info, key);
    if (node == nullptr)
        return kFailed;
    node->SetInt(value);
    info->modified = true;
    return kOk;
}

std::int32_t CIniFileManagerProxy::GetString(IniFileHandle handle, const String& key, const String& defaultValue,
                                             String& value) const
{
    value = defaultValue;
    const IniFileInfo* info = mData->Lookup(handle);
    if (info == nullptr)
        return kNotOpen;
    if (const XNode* node = FindKey(*info, key))
        value = String(node->GetText().c_str());
    return kOk;
}

std::int32_t CIniFileManagerProxy::SetString(IniFileHandle handle, const String& key, const String& value)
{
    IniFileInfo* info = mData->Lookup(handle);
    if (info == nullptr)
        return kNotOpen;
    // The value is checked before CreateKey, so a refused value leaves no new key behind.
    if (!XNode::IsWritableText(View(value)))
        return kFailed;
    XNode* node = CreateKey(*info, key);
    if (node == nullptr)
        return kFailed;
    node->SetString(View(value));
    info->modified = true;
    return kOk;
}

std::int32_t CIniFileManagerProxy::GetChildCount(IniFileHandle handle, const String& key, std::int32_t& count) const
{
    count = 0;
    const IniFileInfo* info = mData->Lookup(handle);
    if (info == nullptr)
        return kNotOpen;
    const XNode* node = FindKey(*info, key);
    // Unlike GetInt, a missing key is kFailed here; the count covers children of any kind.
    if (node == nullptr)
        return kFailed;
    count = static_cast<std::int32_t>(node->GetCount());
    return kOk;
}

std::int32_t CIniFileManagerProxy::GetListString(IniFileHandle handle, const String& key, std::int32_t index,
                                                 String& value) const
{
    value = String();
    const IniFileInfo* info = mData->Lookup(handle);
    if (info == nullptr)
        return kNotOpen;
    const XNode* node = FindKey(*info, key);
    if (node == nullptr || (node->GetKind() != XNode::kDict && node->GetKind() != XNode::kArray) || index < 0 ||
        static_cast<std::uint32_t>(index) >= node->GetCount())
        return kFailed;
    // For a dict the answer is the child's key; for an array the call succeeds with value left
    // empty.
    if (node->GetKind() == XNode::kDict)
        value = String(node->GetChild(static_cast<std::uint32_t>(index))->GetKey().c_str());
    return kOk;
}

std::int32_t CIniFileManagerProxy::GetArrayCount(IniFileHandle handle, const String& key, std::int32_t& count) const
{
    count = 0;
    const IniFileInfo* info = mData->Lookup(handle);
    if (info == nullptr)
        return kNotOpen;
    const XNode* node = FindKey(*info, key);
    // Only an array is counted; a dict under the key gives kFailed, unlike GetChildCount.
    if (node == nullptr || node->GetKind() != XNode::kArray)
        return kFailed;
    count = static_cast<std::int32_t>(node->GetCount());
    return kOk;
}

std::int32_t CIniFileManagerProxy::SetArrayCount(IniFileHandle handle, const String& key, std::int32_t count)
{
    IniFileInfo* info = mData->Lookup(handle);
    if (info == nullptr)
        return kNotOpen;
    // The count is checked before CreateKey, so a refused count adds no key.
    if (count < 0 || static_cast<std::uint32_t>(count) > XNode::kMaxArrayCount)
        return kFailed;
    XNode* node = CreateKey(*info, key);
    if (node == nullptr)
        return kFailed;
    // The kind and the modified flag are set before the resize, so if the resize fails the key is
    // already an array and the file is still saved.
    node->SetKind(XNode::kArray);
    info->modified = true;
    return node->ResizeArray(static_cast<std::uint32_t>(count)) ? kOk : kFailed;
}

std::int32_t CIniFileManagerProxy::GetArrayString(IniFileHandle handle, const String& key, std::int32_t index,
                                                  String& value) const
{
    value = String();
    const IniFileInfo* info = mData->Lookup(handle);
    if (info == nullptr)
        return kNotOpen;
    const XNode* node = FindKey(*info, key);
    if (node == nullptr || node->GetKind() != XNode::kArray || index < 0 ||
        static_cast<std::uint32_t>(index) >= node->GetCount())
        return kFailed;
    value = String(node->GetChild(static_cast<std::uint32_t>(index))->GetText().c_str());
    return kOk;
}

std::int32_t CIniFileManagerProxy::SetArrayString(IniFileHandle handle, const String& key, std::int32_t index,
                                                  const String& value)
{
    IniFileInfo* info = mData->Lookup(handle);
    if (info == nullptr)
        return kNotOpen;
    // An index below kMaxArrayCount keeps index + 1 within that bound, so the resize below never
    // asks for more.
    if (index < 0 || static_cast<std::uint32_t>(index) >= XNode::kMaxArrayCount || !XNode::IsWritableText(View(value)))
        return kFailed;
    XNode* node = CreateKey(*info, key);
    if (node == nullptr)
        return kFailed;
    node->SetKind(XNode::kArray);
    info->modified = true;
    const auto position = static_cast<std::uint32_t>(index);
    // Example: with 2 items and index 4 the array grows to 5 before item 4 is set; an index
    // already inside is overwritten in place.
    if (position >= node->GetCount() && !node->ResizeArray(position + 1))
        return kFailed;
    node->GetChild(position)->SetString(View(value));
    return kOk;
}

std::int32_t CIniFileManagerProxy::RemoveArrayItem(IniFileHandle handle, const String& key, std::int32_t index)
{
    IniFileInfo* info = mData->Lookup(handle);
    if (info == nullptr)
        return kNotOpen;
    // FindKey rather than CreateKey: removing from a missing key creates nothing.
    XNode* node = FindKey(*info, key);
    if (node == nullptr || node->GetKind() != XNode::kArray || index < 0 ||
        static_cast<std::uint32_t>(index) >= node->GetCount())
        return kFailed;
    node->RemoveChildAt(static_cast<std::uint32_t>(index));
    info->modified = true;
    return kOk;
}

// The wrapper owns the proxy and frees it in its destructor; each method below passes its
// arguments and result through unchanged.
LIniFileManager::LIniFileManager() : mImplementation(new CIniFileManagerProxy) {}

LIniFileManager::~LIniFileManager()
{
    delete mImplementation;
}

std::int32_t LIniFileManager::Initialize() { return mImplementation->Initialize(); }
std::int32_t LIniFileManager::CloseAll() { return mImplementation->CloseAll(); }
std::int32_t LIniFileManager::Open(const String& path, const String& section, const String& applicationName,
                                   IniFileHandle& handle)
{
    return mImplementation->Open(path, section, applicationName, handle);
}
std::int32_t LIniFileManager::Save(IniFileHandle handle) { return mImplementation->Save(handle); }
bool LIniFileManager::KeyExists(IniFileHandle handle, const String& key) const
{
    return mImplementation->KeyExists(handle, key);
}
std::int32_t LIniFileManager::Close(IniFileHandle handle, bool save) { return mImplementation->Close(handle, save); }
std::int32_t LIniFileManager::GetInt(IniFileHandle handle, const String& key, std::int32_t defaultValue,
                                     std::int32_t& value) const
{
    return mImplementation->GetInt(handle, key, defaultValue, value);
}
std::int32_t LIniFileManager::SetInt(IniFileHandle handle, const String& key, std::int32_t value)
{
    return mImplementation->SetInt(handle, key, value);
}
std::int32_t LIniFileManager::GetString(IniFileHandle handle, const String& key, const String& defaultValue,
                                        String& value) const
{
    return mImplementation->GetString(handle, key, defaultValue, value);
}
std::int32_t LIniFileManager::SetString(IniFileHandle handle, const String& key, const String& value)
{
    return mImplementation->SetString(handle, key, value);
}
std::int32_t LIniFileManager::GetChildCount(IniFileHandle handle, const String& key, std::int32_t& count) const
{
    return mImplementation->GetChildCount(handle, key, count);
}
std::int32_t LIniFileManager::GetListString(IniFileHandle handle, const String& key, std::int32_t index,
                                            String& value) const
{
    return mImplementation->GetListString(handle, key, index, value);
}
std::int32_t LIniFileManager::GetArrayCount(IniFileHandle handle, const String& key, std::int32_t& count) const
{
    return mImplementation->GetArrayCount(handle, key, count);
}
std::int32_t LIniFileManager::SetArrayCount(IniFileHandle handle, const String& key, std::int32_t count)
{
    return mImplementation->SetArrayCount(handle, key, count);
}
std::int32_t LIniFileManager::GetArrayString(IniFileHandle handle, const String& key, std::int32_t index,
                                             String& value) const
{
    return mImplementation->GetArrayString(handle, key, index, value);
}
std::int32_t LIniFileManager::SetArrayString(IniFileHandle handle, const String& key, std::int32_t index,
                                             const String& value)
{
    return mImplementation->SetArrayString(handle, key, index, value);
}
std::int32_t LIniFileManager::RemoveArrayItem(IniFileHandle handle, const String& key, std::int32_t index)
{
    return mImplementation->RemoveArrayItem(handle, key, index);
}
} // namespace Vx

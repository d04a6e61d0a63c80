// What Windows reads from brelvana-probe.exe itself: a console program, with one version record
// that carries the project's version and one application manifest.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <windows.h>

#include <vector>

namespace
{
    const juce::File tool (BRELVANA_TOOL_PATH);

    // Resources of one type in the executable, every name and language counted.
    int countResources (HMODULE module, LPCWSTR type)
    {
        int count = 0;
        // The lambdas capture nothing, as Windows callbacks must be plain function pointers, so
        // the address of count travels in the LONG_PTR argument. Returning TRUE keeps the
        // enumeration going; with FALSE it would stop after the first entry and hide duplicates. A
        // type with no resources leaves the count at 0.
        EnumResourceNamesW (module, type, [] (HMODULE m, LPCWSTR t, LPWSTR name, LONG_PTR context) -> BOOL
        {
            EnumResourceLanguagesW (m, t, name, [] (HMODULE, LPCWSTR, LPCWSTR, WORD, LONG_PTR c) -> BOOL
            {
                ++*reinterpret_cast<int*> (c);
                return TRUE;
            }, context);
            return TRUE;
        }, reinterpret_cast<LONG_PTR> (&count));
        return count;
    }

    // Loads the executable as data, so none of its code runs, and frees the handle at the end of
    // the scope. Pointers into the module are valid only while this object lives. The handle is
    // null if loading failed, so each test asserts it first.
    struct ResourceModule
    {
        HMODULE module = LoadLibraryExW (tool.getFullPathName().toWideCharPointer(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ~ResourceModule() { if (module != nullptr) FreeLibrary (module); }
    };

    juce::String manifestText (HMODULE module)
    {
        // Number 1 is the name under which Windows looks for an executable's own manifest; one
        // stored under another name is not found here and gives an empty text.
        const auto resource = FindResourceW (module, MAKEINTRESOURCEW (1), MAKEINTRESOURCEW (24));
        if (resource == nullptr)
            return {};

        const auto* bytes = static_cast<const char*> (LockResource (LoadResource (module, resource)));
        // Resource data has no terminating zero, so its size must be passed along.
        return juce::String::fromUTF8 (bytes, (int) SizeofResource (module, resource));
    }

    std::vector<char> versionRecord()
    {
        const auto path = tool.getFullPathName();
        DWORD ignored = 0;
        // The size is 0 when the file has no version record, which leaves the vector empty and
        // ends in the empty result below.
        std::vector<char> data (GetFileVersionInfoSizeW (path.toWideCharPointer(), &ignored));

        if (data.empty() || ! GetFileVersionInfoW (path.toWideCharPointer(), 0, (DWORD) data.size(), data.data()))
            return {};

        return data;
    }

    // Looks the key up in one language and code page block only; a string stored under another
    // block counts as missing. The value found points into the record, so it is copied into the
    // returned string.
    juce::String versionString (std::vector<char>& record, const juce::String& key)
    {
        void* value = nullptr;
        UINT length = 0;
        const auto query = "\\StringFileInfo\\040904b0\\" + key;

        if (! VerQueryValueW (record.data(), query.toWideCharPointer(), &value, &length) || length == 0)
            return "<missing>";

        return juce::String (static_cast<const wchar_t*> (value));
    }
}

TEST (ExecutableResources, OneVersionRecordAndOneManifest)
{
    ResourceModule resources;
    ASSERT_NE (resources.module, nullptr) << tool.getFullPathName();

    // A second copy under another name or language would make the count 2.
    EXPECT_EQ (countResources (resources.module, MAKEINTRESOURCEW (16)), 1);   // RT_VERSION
    EXPECT_EQ (countResources (resources.module, MAKEINTRESOURCEW (24)), 1);   // RT_MANIFEST
}

TEST (ExecutableResources, VersionRecordCarriesTheProjectsVersion)
{
    auto record = versionRecord();
    ASSERT_FALSE (record.empty());

    const auto parts = juce::StringArray::fromTokens (BRELVANA_PROJECT_VERSION, ".", "");
    ASSERT_EQ (parts.size(), 3);
    // Each DWORD packs two 16-bit numbers, the first in the high half: 1.2.3 gives 0x00010002 here
    // and 0x00030000 below, where the fourth number stays 0.
    const DWORD versionMs = (DWORD) ((parts[0].getIntValue() << 16) | parts[1].getIntValue());
    const DWORD versionLs = (DWORD) (parts[2].getIntValue() << 16);

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root query returns a pointer into the record, not a copy, so the record must outlive it.
    ASSERT_TRUE (VerQueryValueW (record.data(), L"\\", reinterpret_cast<void**> (&fixed), &length));
    ASSERT_GE (length, sizeof (VS_FIXEDFILEINFO));
    EXPECT_EQ (fixed->dwSignature, 0xfeef04bdu);
    EXPECT_EQ (fixed->dwFileVersionMS, versionMs);
    EXPECT_EQ (fixed->dwFileVersionLS, versionLs);
    EXPECT_EQ (fixed->dwProductVersionMS, versionMs);
    EXPECT_EQ (fixed->dwProductVersionLS, versionLs);
    EXPECT_EQ (fixed->dwFileType, (DWORD) VFT_APP);

    const std::pair<const char*, juce::String> strings[] = {
        { "FileVersion", BRELVANA_PROJECT_VERSION },
        { "ProductVersion", BRELVANA_PROJECT_VERSION },
        { "FileDescription", "brelvana-probe" },
        { "ProductName", "brelvana-probe" },
        { "OriginalFilename", "brelvana-probe.exe" },
    };

    // The version strings must equal the project's version as written, with three numbers and not
    // four.
    for (const auto& [key, expected] : strings)
        EXPECT_EQ (versionString (record, key), expected) << key;
}

TEST (ExecutableResources, ManifestRunsAsInvokerWithCommonControls6)
{
    ResourceModule resources;
    ASSERT_NE (resources.module, nullptr);

    const auto manifest = juce::XmlDocument::parse (manifestText (resources.module));
    ASSERT_NE (manifest, nullptr);
    EXPECT_EQ (manifest->getTagName(), "assembly");

    const auto* level = manifest->getChildByName ("trustInfo");
    // Goes down one element per name. Once a level is missing the pointer stays null through the
    // remaining names, so the single assertion after the loop catches a gap at any depth.
    for (const auto* name : { "security", "requestedPrivileges", "requestedExecutionLevel" })
        level = level != nullptr ? level->getChildByName (name) : nullptr;

    ASSERT_NE (level, nullptr);
    EXPECT_EQ (level->getStringAttribute ("level"), "asInvoker");
    EXPECT_EQ (level->getStringAttribute ("uiAccess"), "false");

    // Collects every complete dependency instead of looking for one, so an extra assembly fails
    // the comparison just as a missing one does.
    juce::StringArray dependencies;
    for (const auto* dependency : manifest->getChildWithTagNameIterator ("dependency"))
        if (const auto* identity = dependency->getChildByName ("dependentAssembly"))
            if ((identity = identity->getChildByName ("assemblyIdentity")) != nullptr)
                dependencies.add (identity->getStringAttribute ("name") + " " + identity->getStringAttribute ("version")
                                  + " " + identity->getStringAttribute ("publicKeyToken"));

    EXPECT_EQ (dependencies, juce::StringArray { "Microsoft.Windows.Common-Controls 6.0.0.0 6595b64144ccf1df" });
}

// A console program: what it prints shows in the console it was started from.
TEST (ExecutableResources, IsAConsoleProgram)
{
    juce::MemoryBlock image;
    ASSERT_TRUE (tool.loadFileAsData (image));
    // The file must be long enough for each header before it is read: first the DOS header, then
    // the NT headers at the offset that e_lfanew gives.
    ASSERT_GT (image.getSize(), sizeof (IMAGE_DOS_HEADER));

    const auto* dos = static_cast<const IMAGE_DOS_HEADER*> (image.getData());
    ASSERT_EQ (dos->e_magic, IMAGE_DOS_SIGNATURE);
    ASSERT_LE ((size_t) dos->e_lfanew + sizeof (IMAGE_NT_HEADERS64), image.getSize());

    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*> (static_cast<const char*> (image.getData()) + dos->e_lfanew);
    ASSERT_EQ (nt->Signature, (DWORD) IMAGE_NT_SIGNATURE);
    // The 64-bit header layout used for the cast fits only if the machine is AMD64.
    EXPECT_EQ (nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ (nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI);
}

// The tool writes its lines as UTF-8 bytes and leaves the console's code page as it found it: no
// exit path, _Exit included, has anything to restore, and runs side by side cannot race on it.
TEST (ExecutableResources, LeavesTheConsoleCodePageAlone)
{
    // The image resource flag in ResourceModule matters here: it maps the sections at their
    // run-time offsets, whereas a plain data file mapping would keep the file's layout and the
    // RVAs below would point elsewhere.
    const ResourceModule image;
    ASSERT_NE (image.module, nullptr);

    // Mapped as an image: every RVA is an offset from the base (the handle without its flag bits).
    const auto* base = reinterpret_cast<const BYTE*> (reinterpret_cast<ULONG_PTR> (image.module) & ~(ULONG_PTR) 3);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*> (base + dos->e_lfanew);
    const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE (directory.VirtualAddress, 0u);

    juce::StringArray kernelImports;

    // One descriptor per imported DLL; the table has no count and ends at an entry of zeros.
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*> (base + directory.VirtualAddress); entry->Name != 0; ++entry)
    {
        if (! juce::String (reinterpret_cast<const char*> (base + entry->Name)).equalsIgnoreCase ("kernel32.dll"))
            continue;

        // OriginalFirstThunk leads to the table of names; FirstThunk stands in when that field is
        // 0. The list ends at a zero thunk, and imports by ordinal are passed over because they
        // carry no name.
        for (auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA64*> (base + (entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk : entry->FirstThunk));
             thunk->u1.AddressOfData != 0; ++thunk)
            if (! IMAGE_SNAP_BY_ORDINAL64 (thunk->u1.Ordinal))
                kernelImports.add (reinterpret_cast<const IMAGE_IMPORT_BY_NAME*> (base + thunk->u1.AddressOfData)->Name);
    }

    // Proves that the walk found real names: with an empty list the two expectations below would
    // pass without testing anything.
    ASSERT_TRUE (kernelImports.contains ("GetCommandLineW")) << kernelImports.joinIntoString (" ");
    EXPECT_FALSE (kernelImports.contains ("SetConsoleOutputCP"));
    EXPECT_FALSE (kernelImports.contains ("SetConsoleCP"));
}

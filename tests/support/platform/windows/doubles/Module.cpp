// The DLL's entry points: class factories for the four classes, and their
// registration (ProgIDs, CLSIDs, InprocServer32 with ThreadingModel
// Both, so that a multithreaded caller gets the objects themselves, not
// proxies: the doubles bring no marshalling for the export interface). Registration goes to
// HKCU\Software\Classes; where COM does not see classes there (Wine reads HKEY_CLASSES_ROOT from
// the machine's classes only), it goes to HKLM\Software\Classes as well.

#include "common/platform/windows/UniqueHandle.h"
#include "tests/support/platform/windows/doubles/Dispatch.h"
#include "tests/support/ComDoubleIds.h"
#include "tests/support/platform/windows/doubles/Doubles.h"

#include <atomic>
#include <olectl.h>
#include <string>

namespace qv::test::doubles {
namespace {

using platform::windows::UniqueKey;

// This is one row per registered class. create returns a new object whose single reference the
// caller owns.
struct ComClass {
    const wchar_t* clsid;
    const wchar_t* progId; // empty: created by CLSID only
    const wchar_t* description;
    ComRef<IUnknown> (*create)();
};

// Detach and Adopt move the one reference across pointer types without an AddRef/Release pair.
// This works because IDispatch derives from IUnknown.
ComRef<IUnknown> AsUnknown(ComRef<IDispatch> object) {
    return ComRef<IUnknown>::Adopt(object.Detach());
}

// The export class has an empty ProgID. Registration therefore writes only its CLSID keys, and
// ClassesVisible skips it.
const ComClass kClasses[] = {
    {kDavidApplicationClsid, L"DVOBJAPILib.DvISEApi", L"David (Testdouble)",
     [] { return AsUnknown(NewDavidApplication()); }},
    {kEmlExportClsid, L"", L"E-Mail-Export (Testdouble)", &NewEmlExport},
    {kEloProfessionalClsid, L"Elo.professional", L"ELO professional (Testdouble)",
     [] { return AsUnknown(NewEloClient("Elo.professional")); }},
    {kEloOfficeClsid, L"Elo.office", L"ELO office (Testdouble)",
     [] { return AsUnknown(NewEloClient("Elo.office")); }},
};

// DllGetClassObject makes a new factory for each request. It refers to an entry of kClasses, which
// lives as long as the DLL.
class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(const ComClass& comClass) : class_(comClass) {}
    HRESULT __stdcall QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG __stdcall AddRef() override { return ++references_; }
    ULONG __stdcall Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    // created holds the initial reference and QueryInterface adds the caller's. When created goes
    // out of scope, only the caller's reference is left. If the query fails, the object is
    // destroyed right there.
    HRESULT __stdcall CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        const ComRef<IUnknown> created = class_.create();
        return created->QueryInterface(iid, object);
    }
    // Locking has nothing to do because DllCanUnloadNow never allows unloading.
    HRESULT __stdcall LockServer(BOOL) override { return S_OK; }

private:
    const ComClass& class_;
    std::atomic<ULONG> references_{1};
};

// FROM_ADDRESS finds the DLL that contains this function rather than the host executable.
// UNCHANGED_REFCOUNT means no FreeLibrary is needed afterwards.
std::wstring ModulePath() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModulePath), &module);
    // The buffer takes 32768 wide characters, the longest Windows path. It is cut to the length
    // actually returned.
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// RegCreateKeyExW opens the key if it exists and creates it otherwise. A null name sets the key's
// default value.
bool SetText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    UniqueKey opened;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, opened.Receive(),
                        nullptr) != ERROR_SUCCESS)
        return false;
    // The size counts the terminator. For example, "Both" takes (4 + 1) * 2 = 10 bytes.
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(opened.Get(), name, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.c_str()), bytes) == ERROR_SUCCESS;
}

bool RegisterUnder(HKEY root) {
    const std::wstring path = ModulePath();
    bool written = true;
    for (const ComClass& comClass : kClasses) {
        const std::wstring classKey = std::wstring(L"Software\\Classes\\CLSID\\") + comClass.clsid;
        // With && chained, the first failed write stops every later write. The loop still runs to
        // the end, and the result stays false.
        written = written && SetText(root, classKey, nullptr, comClass.description) &&
                  SetText(root, classKey + L"\\InprocServer32", nullptr, path) &&
                  SetText(root, classKey + L"\\InprocServer32", L"ThreadingModel", L"Both");
        if (*comClass.progId == L'\0')
            continue;
        const std::wstring progIdKey = std::wstring(L"Software\\Classes\\") + comClass.progId;
        // The ProgID and the CLSID point to each other: CLSID\...\ProgID names the ProgID, and
        // ProgID\CLSID names the class.
        written = written && SetText(root, classKey + L"\\ProgID", nullptr, comClass.progId) &&
                  SetText(root, progIdKey, nullptr, comClass.description) &&
                  SetText(root, progIdKey + L"\\CLSID", nullptr, comClass.clsid);
    }
    return written;
}

void UnregisterUnder(HKEY root) {
    for (const ComClass& comClass : kClasses) {
        // RegDeleteTreeW removes a key together with its subkeys. Results are ignored, so keys
        // that are absent do no harm.
        RegDeleteTreeW(root,
                       (std::wstring(L"Software\\Classes\\CLSID\\") + comClass.clsid).c_str());
        if (*comClass.progId != L'\0')
            RegDeleteTreeW(root, (std::wstring(L"Software\\Classes\\") + comClass.progId).c_str());
    }
}

// Whether COM finds every class by its ProgID.
bool ClassesVisible() {
    for (const ComClass& comClass : kClasses) {
        CLSID found{};
        // A ProgID that resolves to a CLSID other than this DLL's counts as not visible, just like
        // one that does not resolve at all.
        if (*comClass.progId != L'\0' && (FAILED(CLSIDFromProgID(comClass.progId, &found)) ||
                                          !IsEqualCLSID(found, GuidOf(comClass.clsid))))
            return false;
    }
    return true;
}

} // namespace
} // namespace qv::test::doubles

using namespace qv::test::doubles;

// The four entries are searched in order. The local factory reference is dropped on return, so the
// factory lives only while the caller holds it. For an unknown CLSID, *object stays null.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    for (const ComClass& comClass : kClasses) {
        if (IsEqualCLSID(clsid, GuidOf(comClass.clsid))) {
            const ComRef<IClassFactory> factory =
                ComRef<IClassFactory>::Adopt(new ClassFactory(comClass));
            return factory->QueryInterface(iid, object);
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Objects hold state of the test that made them: the DLL stays loaded.
STDAPI DllCanUnloadNow() {
    return S_FALSE;
}

STDAPI DllRegisterServer() {
    if (!RegisterUnder(HKEY_CURRENT_USER))
        return SELFREG_E_CLASS;
    // HKLM is written only when COM does not find the classes after the HKCU registration.
    if (ClassesVisible())
        return S_OK;
    return RegisterUnder(HKEY_LOCAL_MACHINE) ? S_OK : SELFREG_E_CLASS;
}

// Both roots are always cleared, and the result is S_OK whatever was there.
STDAPI DllUnregisterServer() {
    UnregisterUnder(HKEY_CURRENT_USER);
    UnregisterUnder(HKEY_LOCAL_MACHINE);
    return S_OK;
}

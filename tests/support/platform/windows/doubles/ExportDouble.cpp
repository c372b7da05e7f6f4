// The e-mail export double: SaveAsEml (the first method after IDispatch's)
// writes the .eml text of a David double's element into a new file in %TEMP%.

#include "common/platform/AtomicFile.h"
#include "common/platform/FileNames.h"
#include "common/platform/windows/WideText.h"
#include "tests/support/DavidDoubleArchive.h"
#include "tests/support/platform/windows/doubles/Dispatch.h"
#include "tests/support/ComDoubleIds.h"
#include "tests/support/platform/windows/doubles/Doubles.h"
#include "tests/support/platform/windows/doubles/EmlExportInterface.h"

#include <atomic>
#include <cstdio>

namespace qv::test::doubles {
namespace {

using platform::windows::Narrow;
using platform::windows::Wide;

// GetTempPathW returns the length without the terminator, so the view holds just the path. That
// path ends in a backslash, which is why MissingFile appends a file name directly. On failure the
// length is 0 and the result is empty.
std::string TempFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    return Narrow(std::wstring_view(folder, length));
}

// The cast to unsigned makes failure codes, which are negative as HRESULT, print as eight hex
// digits. For example, E_POINTER prints as 0x80004003.
std::string HexCode(HRESULT code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

// IUnknown and IDispatch are written by hand. Late-bound calls are all refused, so only a caller
// using vtable slot 7 reaches SaveAsEml.
class EmlExport final : public IEmlExport {
public:
    HRESULT __stdcall QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        // The GUID is built once, on the first call, and shared by every later query.
        static const GUID kExport = GuidOf(kEmlExportIid);
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            IsEqualIID(iid, kExport)) {
            *object = static_cast<IEmlExport*>(this);
            // Every pointer handed out counts as a new reference, so the caller must Release it.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counter is atomic because ThreadingModel Both lets several threads hold and release the
    // same object.
    ULONG __stdcall AddRef() override { return ++references_; }
    ULONG __stdcall Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    // Only the early-bound SaveAsEml is there.
    HRESULT __stdcall GetTypeInfoCount(UINT* count) override {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT __stdcall GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    HRESULT __stdcall GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT __stdcall Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                             UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

    HRESULT __stdcall SaveAsEml(IDispatch* mailItem, BSTR* fileName) override {
        VARIANT given;
        given.vt = VT_DISPATCH;
        given.pdispVal = mailItem;
        const std::string line = "Export.SaveAsEml(" + RecordedArgument(given) + ")";
        const std::string recordFile = EnvironmentText(L"QV_DAVID_DOUBLE_CALLS");
        // If mailItem is not a double's element, or the element has no EML text, eml stays empty
        // and the call is refused below.
        const DispatchObject* element = DoubleObjectOf(mailItem);
        const std::optional<std::string> eml = element ? element->EmlText() : std::nullopt;
        // A missing out pointer wins over a bad element: a null fileName gives E_POINTER whatever
        // mailItem is.
        const HRESULT refusal = !fileName ? E_POINTER : !eml ? E_INVALIDARG : S_OK;
        if (FAILED(refusal)) {
            RecordLine(recordFile, line + " -> refused " + HexCode(refusal));
            return refusal;
        }
        *fileName = nullptr;
        // "Export.SaveAsEml" in this list simulates an error. "Export.NoFile" returns the name of
        // a file that was never written.
        const std::string failures = EnvironmentText(L"QV_DAVID_DOUBLE_FAIL");
        try {
            if (ListHolds(failures, "Export.SaveAsEml"))
                throw RaisedError("Simulierter Fehler in Export.SaveAsEml.");
            const std::string path =
                ListHolds(failures, "Export.NoFile") ? MissingFile() : WriteEml(*eml);
            *fileName = Bstr(Wide(path)).Detach();
        } catch (const std::exception& error) {
            RecordLine(recordFile, line + " -> error " + QuoteForRecord(error.what()));
            return E_FAIL;
        }
        RecordLine(recordFile, line);
        return S_OK;
    }

private:
    // CreateUniqueFile reserves a fresh name with the given prefix and suffix. The EML text then
    // replaces its content, and the file is left readable.
    static std::string WriteEml(const std::string& eml) {
        const platform::NewFile file = platform::CreateUniqueFile(TempFolder(), "qv-eml-", ".eml");
        if (file.path.empty())
            throw RaisedError("Im Temp-Ordner ist keine Datei anzulegen: " +
                              platform::SystemErrorText(file.error));
        if (const int error =
                platform::ReplaceFileAtomically(file.path, eml, platform::NewFileAccess::Readable))
            throw RaisedError("\"" + file.path +
                              "\" ist nicht zu schreiben: " + platform::SystemErrorText(error));
        return file.path;
    }
    static std::string MissingFile() {
        // The process id and a per-process counter keep each invented name distinct across calls
        // and processes. The file itself is never created.
        static std::atomic<int> counter{0};
        return TempFolder() + "qv-eml-fehlt-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(++counter) + ".eml";
    }

    std::atomic<ULONG> references_{1};
};

} // namespace

// Adopt takes over the reference the constructor starts with, without adding another.
ComRef<IUnknown> NewEmlExport() {
    return ComRef<IUnknown>::Adopt(static_cast<IEmlExport*>(new EmlExport()));
}

} // namespace qv::test::doubles

// Late-bound automation over COM's IDispatch: names resolved with
// GetIDsOfNames, calls made with Invoke, values converted between VARIANTs
// and AutomationValue. The calling thread's apartment belongs to the caller.

#include "common/platform/PlatformFactory.h"
#include "common/platform/windows/ComPointer.h"
#include "common/platform/windows/WideText.h"

#include <cstdio>
#include <string_view>
#include <windows.h>

namespace qv::platform {

namespace {

using windows::ComPointer;
using windows::Narrow;
using windows::UniqueBstr;
using windows::UniqueVariant;
using windows::Wide;

// Eight upper-case hex digits, as in 0x80004005; the cast keeps a negative HRESULT from being
// sign-extended.
std::string HexCode(HRESULT code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

// The system's text for an error or status code, without the final line break.
std::string SystemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    // FormatMessageW allocates the buffer itself, which is why LocalFree follows. When the call
    // fails, buffer stays null, and the hex fallback below is used.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    return text.empty() ? "Fehlercode " + HexCode(static_cast<HRESULT>(code)) : Narrow(text);
}

// The length comes from SysStringLen, so embedded null characters are kept. A null BSTR counts as
// an empty text.
std::string BstrText(BSTR text) {
    return text ? Narrow(std::wstring_view(text, SysStringLen(text))) : std::string();
}

// The caller owns the returned BSTR. An allocation failure throws instead of returning null.
BSTR NewBstr(const std::string& text) {
    const std::wstring wide = Wide(text);
    BSTR result = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!result)
        throw AutomationError("Für den Text ist kein Speicher frei.");
    return result;
}

// Declared ahead because arrays and objects convert recursively through these functions.
class DispatchObject;
AutomationValue FromVariant(const VARIANT& value);
void ToVariant(const AutomationValue& value, VARIANT& out);

// The IDispatch behind an object of this layer.
IDispatch* DispatchOf(const AutomationValue::Object& object);

// Builds a zero-based, one-dimensional array of VARIANTs. Each member is converted into a
// temporary that frees its own copy after the put, and the array is destroyed before the throw
// when a put fails.
SAFEARRAY* NewArray(const AutomationValue::Array& members) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(members.size()));
    if (!array)
        throw AutomationError("Für die Liste ist kein Speicher frei.");
    for (LONG i = 0; i < static_cast<LONG>(members.size()); ++i) {
        UniqueVariant member;
        ToVariant(members[static_cast<std::size_t>(i)], *member.Get());
        // SafeArrayPutElement copies the member.
        if (FAILED(SafeArrayPutElement(array, &i, member.Get()))) {
            SafeArrayDestroy(array);
            throw AutomationError("Die Liste kann nicht gebildet werden.");
        }
    }
    return array;
}

// Fills `out`, which holds nothing yet; `out` owns what it then holds.
void ToVariant(const AutomationValue& value, VARIANT& out) {
    // One overload for each alternative of the value. For texts, arrays and objects the type tag
    // is set only after the payload exists, so a throwing allocation leaves no tag that claims an
    // unset pointer.
    struct Filler {
        VARIANT& out;
        void operator()(std::monostate) const { V_VT(&out) = VT_EMPTY; }
        void operator()(AutomationNull) const { V_VT(&out) = VT_NULL; }
        void operator()(AutomationMissing) const {
            // VT_ERROR carrying DISP_E_PARAMNOTFOUND is how COM marks an optional argument as left
            // out.
            V_VT(&out) = VT_ERROR;
            V_ERROR(&out) = DISP_E_PARAMNOTFOUND;
        }
        void operator()(bool flag) const {
            V_VT(&out) = VT_BOOL;
            // COM's true is VARIANT_TRUE (-1), not 1.
            V_BOOL(&out) = flag ? VARIANT_TRUE : VARIANT_FALSE;
        }
        void operator()(std::int32_t number) const {
            V_VT(&out) = VT_I4;
            V_I4(&out) = number;
        }
        void operator()(std::int64_t number) const {
            V_VT(&out) = VT_I8;
            V_I8(&out) = number;
        }
        void operator()(double number) const {
            V_VT(&out) = VT_R8;
            V_R8(&out) = number;
        }
        void operator()(const std::string& text) const {
            V_BSTR(&out) = NewBstr(text);
            V_VT(&out) = VT_BSTR;
        }
        void operator()(AutomationDate date) const {
            V_VT(&out) = VT_DATE;
            // An OLE date counts days, with the time of day as the fraction.
            V_DATE(&out) = date.days;
        }
        void operator()(const AutomationValue::Array& members) const {
            V_ARRAY(&out) = NewArray(members);
            V_VT(&out) = VT_ARRAY | VT_VARIANT;
        }
        void operator()(const AutomationValue::Object& object) const {
            // A null object goes out as VT_DISPATCH with a null pointer. Otherwise the variant
            // gets a reference of its own, which clearing it releases.
            IDispatch* dispatch = object ? DispatchOf(object) : nullptr;
            if (dispatch)
                dispatch->AddRef();
            V_DISPATCH(&out) = dispatch;
            V_VT(&out) = VT_DISPATCH;
        }
    };
    std::visit(Filler{out}, value.Get());
}

AutomationValue FromArray(SAFEARRAY* array, VARTYPE memberType) {
    // A null array reads as an empty list, and more than one dimension is refused.
    if (!array)
        return AutomationValue::Array{};
    if (SafeArrayGetDim(array) != 1)
        throw AutomationError("Eine mehrdimensionale Liste wird nicht unterstützt.");
    LONG lower = 0;
    // The bounds are used as the array reports them, so bounds 1 to 3 give three members. If the
    // bounds cannot be read, lower 0 and upper -1 give an empty list.
    LONG upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    AutomationValue::Array members;
    for (LONG i = lower; i <= upper; ++i) {
        UniqueVariant member;
        // Every member type but VARIANT sits where a VARIANT keeps its value.
        void* place = memberType == VT_VARIANT ? static_cast<void*>(member.Get())
                                               : static_cast<void*>(&V_I8(member.Get()));
        if (FAILED(SafeArrayGetElement(array, &i, place)))
            throw AutomationError("Ein Eintrag der Liste kann nicht gelesen werden.");
        if (memberType != VT_VARIANT)
            V_VT(member.Get()) = memberType;
        members.push_back(FromVariant(*member));
    }
    return members;
}

AutomationValue FromObject(IUnknown* unknown);

// VariantCopyInd and VariantChangeType take their source as non-const but
// only read it.
AutomationValue FromVariant(const VARIANT& value) {
    const VARTYPE type = V_VT(&value);
    // A by-reference value is first copied into a plain value, then converted.
    if (type & VT_BYREF) {
        UniqueVariant copy;
        if (FAILED(VariantCopyInd(copy.Get(), const_cast<VARIANT*>(&value))))
            throw AutomationError("Ein übergebener Wert kann nicht gelesen werden.");
        return FromVariant(*copy);
    }
    if (type & VT_ARRAY)
        return FromArray(V_ARRAY(&value), static_cast<VARTYPE>(type & VT_TYPEMASK));
    // Every integer kind widens to a 64-bit integer, so an int32 argument comes back as int64. Any
    // VT_ERROR, whatever its code, reads as a missing value.
    switch (type) {
    case VT_EMPTY:
        return {};
    case VT_NULL:
        return AutomationNull{};
    case VT_ERROR:
        return AutomationMissing{};
    case VT_BOOL:
        // Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
        return V_BOOL(&value) != VARIANT_FALSE;
    case VT_I1:
        return static_cast<std::int64_t>(V_I1(&value));
    case VT_I2:
        return static_cast<std::int64_t>(V_I2(&value));
    case VT_I4:
        return static_cast<std::int64_t>(V_I4(&value));
    case VT_INT:
        return static_cast<std::int64_t>(V_INT(&value));
    case VT_I8:
        return static_cast<std::int64_t>(V_I8(&value));
    case VT_UI1:
        return static_cast<std::int64_t>(V_UI1(&value));
    case VT_UI2:
        return static_cast<std::int64_t>(V_UI2(&value));
    case VT_UI4:
        return static_cast<std::int64_t>(V_UI4(&value));
    case VT_UINT:
        return static_cast<std::int64_t>(V_UINT(&value));
    case VT_UI8:
        return static_cast<std::int64_t>(V_UI8(&value));
    case VT_R4:
        return static_cast<double>(V_R4(&value));
    case VT_R8:
        return V_R8(&value);
    case VT_DATE:
        return AutomationDate{V_DATE(&value)};
    case VT_BSTR:
        return BstrText(V_BSTR(&value));
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // Both kinds go through FromObject, which insists on IDispatch.
        return FromObject(V_UNKNOWN(&value));
    default:
        break;
    }
    // Currency, decimals and the like: as the text COM gives them.
    UniqueVariant text;
    // COM converts the value to a BSTR. A kind it cannot convert throws, and the message names the
    // numeric VARTYPE.
    if (FAILED(VariantChangeType(text.Get(), const_cast<VARIANT*>(&value), 0, VT_BSTR)))
        throw AutomationError("Ein Wert der Art " + std::to_string(type) +
                              " kann nicht gelesen werden.");
    return BstrText(V_BSTR(text.Get()));
}

// An automation error for a failed call, with the callee's own message when
// it raised one.
AutomationError CallError(const std::string& member, HRESULT result, EXCEPINFO& exception,
                          UINT argumentError, std::size_t argumentCount) {
    // Only DISP_E_EXCEPTION means the callee filled EXCEPINFO. A deferred fill-in runs first, and
    // the three BSTRs are taken over so they are freed on every path.
    if (result == DISP_E_EXCEPTION) {
        if (exception.pfnDeferredFillIn)
            exception.pfnDeferredFillIn(&exception);
        const UniqueBstr source(exception.bstrSource);
        const UniqueBstr description(exception.bstrDescription);
        const UniqueBstr helpFile(exception.bstrHelpFile);
        const std::string text = BstrText(description.Get());
        // The callee's own description is shown alone, without the member name.
        if (!text.empty())
            return AutomationError(text);
        const HRESULT code =
            exception.scode ? exception.scode : MAKE_HRESULT(1, 4, exception.wCode);
        return AutomationError(member + ": " + SystemMessage(static_cast<DWORD>(code)));
    }
    std::string where;
    // argumentError indexes the reversed array Invoke received. With three arguments and
    // argumentError 0, the message therefore names Argument 3, the last one in the caller's order.
    if ((result == DISP_E_TYPEMISMATCH || result == DISP_E_PARAMNOTFOUND) &&
        argumentError < argumentCount)
        where = " (Argument " + std::to_string(argumentCount - argumentError) + ")";
    return AutomationError("Der Aufruf von \"" + member + "\" ist fehlgeschlagen" + where + ": " +
                           SystemMessage(static_cast<DWORD>(result)) + " (" + HexCode(result) +
                           ")");
}

// Which kinds go by reference as themselves; the rest as a VARIANT.
VARTYPE TypedReferenceKind(const VARIANT& value) {
    // Only these kinds are passed as a pointer to their own type, pointing into the holder's value
    // union; every other kind is passed as a pointer to the whole holder VARIANT.
    switch (V_VT(&value)) {
    case VT_I4:
    case VT_I8:
    case VT_BOOL:
    case VT_R8:
    case VT_DATE:
    case VT_BSTR:
        return V_VT(&value);
    default:
        return VT_EMPTY;
    }
}

class DispatchObject final : public AutomationObject {
public:
    explicit DispatchObject(ComPointer<IDispatch> dispatch) : dispatch_(std::move(dispatch)) {}

    IDispatch* Dispatch() const { return dispatch_.Get(); }

    // held owns each converted argument, and passed holds shallow copies or pointers into held, so
    // only held is ever cleared. A callee that writes through a by-reference pointer writes into
    // held, from where the value is read back after the call.
    AutomationValue Call(const std::string& member, AutomationArguments& arguments) override {
        const std::size_t count = arguments.size();
        std::vector<UniqueVariant> held(count);
        std::vector<VARIANTARG> passed(count);
        for (std::size_t i = 0; i < count; ++i) {
            VARIANT& holder = *held[i].Get();
            ToVariant(arguments[i].value, holder);
            // Invoke takes the arguments last to first.
            VARIANTARG& slot = passed[count - 1 - i];
            VariantInit(&slot);
            if (!arguments[i].byReference) {
                // A bitwise copy; it shares the holder's BSTR or array and must not be cleared
                // itself.
                slot = holder;
            } else if (const VARTYPE kind = TypedReferenceKind(holder); kind != VT_EMPTY) {
                V_VT(&slot) = static_cast<VARTYPE>(VT_BYREF | kind);
                V_BYREF(&slot) = static_cast<void*>(&V_I8(&holder));
            } else {
                V_VT(&slot) = VT_BYREF | VT_VARIANT;
                V_VARIANTREF(&slot) = &holder;
            }
        }
        // No named arguments are passed.
        DISPPARAMS parameters{passed.data(), nullptr, static_cast<UINT>(count), 0};
        // Asking for method or property-get lets the member be either kind.
        AutomationValue result = Invoke(member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, parameters);
        // When Invoke throws, no by-reference argument is updated.
        for (std::size_t i = 0; i < count; ++i) {
            if (arguments[i].byReference)
                arguments[i].value = FromVariant(*held[i]);
        }
        return result;
    }

    AutomationValue Get(const std::string& member) override {
        // A property read takes no arguments.
        DISPPARAMS parameters{nullptr, nullptr, 0, 0};
        return Invoke(member, DISPATCH_PROPERTYGET, parameters);
    }

    void Put(const std::string& member, const AutomationValue& value) override {
        UniqueVariant held;
        ToVariant(value, *held.Get());
        VARIANTARG passed = *held;
        // COM requires a property put's value to carry the named DISPID_PROPERTYPUT.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS parameters{&passed, &named, 1, 1};
        // An object is assigned with put-by-reference, so the property takes the object itself and
        // not its default value.
        const WORD kind =
            V_VT(&passed) == VT_DISPATCH ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
        Invoke(member, kind, parameters);
    }

private:
    // The name is looked up again on every call, without caching. An unknown name throws with
    // COM's message and code.
    DISPID IdOf(const std::string& member) const {
        std::wstring name = Wide(member);
        LPOLESTR names[] = {name.data()};
        DISPID id = DISPID_UNKNOWN;
        const HRESULT result =
            dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(result))
            throw AutomationError("Das Automatisierungsobjekt kennt \"" + member +
                                  "\" nicht: " + SystemMessage(static_cast<DWORD>(result)) + " (" +
                                  HexCode(result) + ")");
        return id;
    }

    // Every access ends here. result is cleared when it leaves scope, after its content has been
    // converted.
    AutomationValue Invoke(const std::string& member, WORD kind, DISPPARAMS& parameters) {
        const DISPID id = IdOf(member);
        UniqueVariant result;
        EXCEPINFO exception{};
        UINT argumentError = 0;
        const HRESULT outcome =
            dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &parameters, result.Get(),
                              &exception, &argumentError);
        if (FAILED(outcome))
            throw CallError(member, outcome, exception, argumentError, parameters.cArgs);
        return FromVariant(*result);
    }

    ComPointer<IDispatch> dispatch_;
};

// A null interface reads as an empty value. Anything else must answer to IDispatch, or the
// conversion throws.
AutomationValue FromObject(IUnknown* unknown) {
    if (!unknown)
        return {};
    ComPointer<IDispatch> dispatch;
    if (FAILED(
            unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.Receive()))) ||
        !dispatch)
        throw AutomationError("Das zurückgegebene Objekt ist kein Automatisierungsobjekt.");
    return AutomationValue::Object(std::make_shared<DispatchObject>(std::move(dispatch)));
}

// Only objects created in this file carry an IDispatch. The pointer is borrowed, so a caller that
// keeps it must AddRef it itself.
IDispatch* DispatchOf(const AutomationValue::Object& object) {
    const auto* dispatchObject = dynamic_cast<const DispatchObject*>(object.get());
    if (!dispatchObject)
        throw AutomationError("Das Objekt stammt nicht aus der COM-Automatisierung.");
    return dispatchObject->Dispatch();
}

// Empty text is refused before parsing. IIDFromString accepts the braced form shown in the
// message, and `what` names the kind of identifier there.
GUID ParseGuid(const std::string& text, const char* what) {
    GUID id{};
    std::wstring wide = Wide(text);
    if (text.empty() || FAILED(IIDFromString(wide.data(), &id)))
        throw AutomationCreationError("\"" + text + "\" ist keine gültige " + what +
                                      " (Form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}).");
    return id;
}

// The description a failing component left for the thread, when it says
// that its interface leaves one.
std::string ErrorDescriptionOf(IUnknown* component, const GUID& interfaceId) {
    ComPointer<ISupportErrorInfo> support;
    if (FAILED(component->QueryInterface(IID_ISupportErrorInfo,
                                         reinterpret_cast<void**>(support.Receive()))) ||
        !support || support->InterfaceSupportsErrorInfo(interfaceId) != S_OK)
        return {};
    ComPointer<IErrorInfo> info;
    if (GetErrorInfo(0, info.Receive()) != S_OK || !info)
        return {};
    UniqueBstr description;
    if (FAILED(info->GetDescription(description.Receive())))
        return {};
    return BstrText(description.Get());
}

// Owns the module handle and frees it exactly once; copying is deleted for that reason.
class LoadedModule final : public LoadedLibrary {
public:
    explicit LoadedModule(HMODULE module) : module_(module) {}
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule() override { FreeLibrary(module_); }

private:
    HMODULE module_;
};

class ComAutomation final : public Automation {
public:
    // COM is always available on this platform.
    bool Available() const override { return true; }
    std::shared_ptr<AutomationObject> CreateObject(const std::string& progId) override {
        CLSID classId{};
        const std::wstring name = Wide(progId);
        // The ProgID is turned into a class identifier first, and the object is then asked
        // directly for IDispatch, either in-process or in a local server.
        HRESULT result = CLSIDFromProgID(name.c_str(), &classId);
        if (FAILED(result))
            throw AutomationCreationError(
                "Das Automatisierungsobjekt \"" + progId +
                "\" ist nicht registriert: " + SystemMessage(static_cast<DWORD>(result)));
        ComPointer<IDispatch> dispatch;
        result = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                  IID_IDispatch, reinterpret_cast<void**>(dispatch.Receive()));
        if (FAILED(result) || !dispatch)
            throw AutomationCreationError(
                "Das Automatisierungsobjekt \"" + progId +
                "\" kann nicht erzeugt werden: " + SystemMessage(static_cast<DWORD>(result)));
        return std::make_shared<DispatchObject>(std::move(dispatch));
    }

    // Creates the component through the given interface and calls that interface's first method,
    // passing the item's IDispatch and receiving a BSTR. The item must be an object from this
    // file.
    std::string CallFirstCustomMethod(const std::string& classId, const std::string& interfaceId,
                                      AutomationObject& item) override {
        const GUID classGuid = ParseGuid(classId, "Klassenkennung");
        const GUID interfaceGuid = ParseGuid(interfaceId, "Schnittstellenkennung");
        ComPointer<IUnknown> component;
        HRESULT result =
            CoCreateInstance(classGuid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                             interfaceGuid, reinterpret_cast<void**>(component.Receive()));
        if (FAILED(result) || !component)
            throw AutomationCreationError(
                "Die Komponente " + classId + " mit der Schnittstelle " + interfaceId +
                " kann nicht erzeugt werden: " + SystemMessage(static_cast<DWORD>(result)));
        const auto* dispatchItem = dynamic_cast<const DispatchObject*>(&item);
        if (!dispatchItem)
            throw AutomationError("Das Objekt stammt nicht aus der COM-Automatisierung.");
        // The interface derives from IDispatch, whose seven methods come first.
        using FirstMethod = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, IDispatch*, BSTR*);
        // Slots 0 to 2 belong to IUnknown and slots 3 to 6 to IDispatch, so 7 is the interface's
        // own first method.
        constexpr std::size_t kFirstOwnSlot = 7;
        void** const table = *reinterpret_cast<void***>(component.Get());
        const auto method = reinterpret_cast<FirstMethod>(table[kFirstOwnSlot]);
        // written owns the BSTR the method returns and frees it after it is converted.
        UniqueBstr written;
        result = method(component.Get(), dispatchItem->Dispatch(), written.Receive());
        if (FAILED(result)) {
            // The component's own description wins over the generic message when there is one.
            const std::string description = ErrorDescriptionOf(component.Get(), interfaceGuid);
            throw AutomationError(description.empty()
                                      ? "Die Komponente " + classId + " meldet einen Fehler: " +
                                            SystemMessage(static_cast<DWORD>(result)) + " (" +
                                            HexCode(result) + ")"
                                      : description);
        }
        return BstrText(written.Get());
    }

    // error is filled only when loading fails, and null is returned then.
    std::unique_ptr<LoadedLibrary> LoadLibraryByName(const std::string& name,
                                                     std::string& error) override {
        const std::wstring wide = Wide(name);
        HMODULE module = LoadLibraryW(wide.c_str());
        if (!module) {
            error = SystemMessage(GetLastError());
            return nullptr;
        }
        return std::make_unique<LoadedModule>(module);
    }
};

} // namespace

// The caller owns the returned automation.
std::unique_ptr<Automation> MakeAutomation() {
    return std::make_unique<ComAutomation>();
}

} // namespace qv::platform

/*
 * Lets tests call COM objects by member name with DispatchValue arguments and get the answers back
 * as DispatchValues. ComDispatch wraps one IDispatch reference. Its Invoke resolves the name with
 * GetIDsOfNames and has Arguments build the VARIANTs, including the storage that by-reference
 * arguments point to. It then calls Invoke and returns the HRESULT together with either the
 * exception description or the converted result. CreateByProgId creates in-process objects,
 * SaveAsEmlWithExportDouble drives the export double's IEmlExport interface, and ComScope brackets
 * COM initialisation for the thread.
 */
#include "common/platform/windows/WideText.h"
#include "tests/support/platform/DispatchClient.h"
#include "tests/support/platform/windows/doubles/ComRef.h"
#include "tests/support/ComDoubleIds.h"
#include "tests/support/platform/windows/doubles/EmlExportInterface.h"

#include <list>

namespace qv::test {
namespace {

using doubles::Bstr;
using doubles::ComRef;
using doubles::GuidOf;
using doubles::IEmlExport;
using doubles::Variant;
using platform::windows::Narrow;
using platform::windows::Wide;

class ComDispatch final : public DispatchObjectRef {
public:
    explicit ComDispatch(ComRef<IDispatch> object) : object_(std::move(object)) {}
    IDispatch* Get() const { return object_.Get(); }
    DispatchAnswer Invoke(const std::string& member, DispatchAccess access,
                          const std::vector<DispatchValue>& args) override;

private:
    ComRef<IDispatch> object_;
};

std::string TextOf(BSTR text) {
    return text ? Narrow(std::wstring_view(text, SysStringLen(text))) : "";
}

// Converts a result VARIANT. A VT_DISPATCH becomes a new ComDispatch sharing the reference, and
// any unlisted type becomes a text naming its vt instead of failing.
DispatchValue ValueOf(const VARIANT& value) {
    switch (value.vt) {
    case VT_EMPTY:
        return std::monostate{};
    case VT_NULL:
        return NullArg{};
    case VT_I4:
        return static_cast<std::int32_t>(value.lVal);
    case VT_BSTR:
        return TextOf(value.bstrVal);
    case VT_DATE:
        return DateArg{value.date};
    case VT_DISPATCH:
        return std::shared_ptr<DispatchObjectRef>(
            std::make_shared<ComDispatch>(ComRef<IDispatch>::Share(value.pdispVal)));
    // Reads a one-dimensional array only. Bounds of 0 and -1 give an empty list if the bound
    // queries fail, and an element that is not a BSTR becomes "?".
    case VT_ARRAY | VT_VARIANT: {
        std::vector<std::string> texts;
        LONG lower = 0;
        LONG upper = -1;
        SafeArrayGetLBound(value.parray, 1, &lower);
        SafeArrayGetUBound(value.parray, 1, &upper);
        for (LONG i = lower; i <= upper; ++i) {
            Variant item;
            SafeArrayGetElement(value.parray, &i, &item.Get());
            texts.push_back(item.Get().vt == VT_BSTR ? TextOf(item.Get().bstrVal) : "?");
        }
        return texts;
    }
    default:
        return "unerwarteter VARTYPE " + std::to_string(value.vt);
    }
}

// The arguments as VARIANTs, with the storage their references point to.
class Arguments {
public:
    // args_ keeps a reference to the caller's vector, so that vector must outlive this object for
    // CopyBack.
    explicit Arguments(const std::vector<DispatchValue>& args) : args_(args) {
        // DISPPARAMS wants them last first.
        for (auto arg = args.rbegin(); arg != args.rend(); ++arg)
            values_.push_back(Convert(*arg));
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    VARIANT* Data() { return values_.empty() ? nullptr : values_.data(); }
    UINT Count() const { return static_cast<UINT>(values_.size()); }
    // By-reference VARIANTs point into numbers_ or inner_ and are not cleared. The others free
    // their BSTR or release the reference taken in Dispatch.
    ~Arguments() {
        for (VARIANT& value : values_) {
            if (!(value.vt & VT_BYREF))
                VariantClear(&value);
        }
    }
    // Numbers passed by reference get the callee's changes.
    void CopyBack() {
        auto number = numbers_.begin();
        for (const DispatchValue& arg : args_) {
            if (const auto* ref = std::get_if<I4Ref>(&arg))
                *ref->number = *number++;
        }
    }

private:
    // Any DispatchValue alternative not handled here leaves the VARIANT as VT_EMPTY.
    VARIANT Convert(const DispatchValue& arg) {
        VARIANT value;
        VariantInit(&value);
        if (const auto* number = std::get_if<std::int32_t>(&arg)) {
            value.vt = VT_I4;
            value.lVal = *number;
        } else if (const auto* text = std::get_if<std::string>(&arg)) {
            value.vt = VT_BSTR;
            value.bstrVal = Bstr(Wide(*text)).Detach();
        } else if (std::holds_alternative<MissingArg>(arg)) {
            value.vt = VT_ERROR;
            value.scode = DISP_E_PARAMNOTFOUND;
        } else if (std::holds_alternative<NullArg>(arg)) {
            value.vt = VT_NULL;
        } else if (const auto* date = std::get_if<DateArg>(&arg)) {
            value.vt = VT_DATE;
            value.date = date->days;
        } else if (const auto* ref = std::get_if<I4Ref>(&arg)) {
            // A std::list keeps element addresses stable as items are added, so plVal stays valid
            // for the whole call.
            numbers_.push_front(*ref->number);
            value.vt = VT_I4 | VT_BYREF;
            value.plVal = &numbers_.front();
        } else if (const auto* object = std::get_if<std::shared_ptr<DispatchObjectRef>>(&arg)) {
            value.vt = VT_DISPATCH;
            value.pdispVal = Dispatch(*object);
        } else if (const auto* objectRef = std::get_if<DispatchRef>(&arg)) {
            // Each inner Variant owns its dispatch reference and releases it when inner_ is
            // destroyed.
            Variant& inner = inner_.emplace_back();
            inner.Get().vt = VT_DISPATCH;
            inner.Get().pdispVal = Dispatch(objectRef->object);
            value.vt = VT_VARIANT | VT_BYREF;
            value.pvarVal = &inner.Get();
        }
        return value;
    }
    // Only a ComDispatch yields a pointer; any other object ref passes null. The AddRef gives the
    // VARIANT its own reference to release later.
    static IDispatch* Dispatch(const std::shared_ptr<DispatchObjectRef>& object) {
        const auto* com = dynamic_cast<const ComDispatch*>(object.get());
        IDispatch* dispatch = com ? com->Get() : nullptr;
        if (dispatch)
            dispatch->AddRef();
        return dispatch;
    }

    const std::vector<DispatchValue>& args_;
    std::vector<VARIANT> values_;
    // Built last first, so the front is the first argument's.
    std::list<LONG> numbers_;
    std::list<Variant> inner_;
};

DispatchAnswer ComDispatch::Invoke(const std::string& member, DispatchAccess access,
                                   const std::vector<DispatchValue>& args) {
    DispatchAnswer answer;
    std::wstring name = Wide(member);
    LPOLESTR names[] = {name.data()};
    DISPID id = DISPID_UNKNOWN;
    // A name that does not resolve is returned as the result without calling Invoke.
    HRESULT result = object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(result)) {
        answer.result = static_cast<std::uint32_t>(result);
        return answer;
    }
    // Indexed by DispatchAccess. The fourth value also maps to property put, but only Put adds the
    // named DISPID_PROPERTYPUT argument.
    static constexpr WORD kFlags[] = {DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT,
                                      DISPATCH_PROPERTYPUT};
    Arguments values(args);
    DISPID putId = DISPID_PROPERTYPUT;
    // params points into values, which stays alive until after Invoke and CopyBack.
    DISPPARAMS params{values.Data(), nullptr, values.Count(), 0};
    if (access == DispatchAccess::Put) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    Variant value;
    EXCEPINFO exception{};
    UINT argError = 0;
    result = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kFlags[static_cast<int>(access)],
                             &params, &value.Get(), &exception, &argError);
    answer.result = static_cast<std::uint32_t>(result);
    // On DISP_E_EXCEPTION the callee filled the BSTRs, and the caller must free them;
    // SysFreeString accepts null.
    if (result == DISP_E_EXCEPTION) {
        answer.description = TextOf(exception.bstrDescription);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrHelpFile);
    }
    // By-reference numbers and the result are taken over only when the call succeeded.
    if (SUCCEEDED(result)) {
        values.CopyBack();
        answer.value = ValueOf(value.Get());
    }
    return answer;
}

} // namespace

std::shared_ptr<DispatchObjectRef> ObjectOf(const DispatchValue& value) {
    const auto* object = std::get_if<std::shared_ptr<DispatchObjectRef>>(&value);
    return object ? *object : nullptr;
}

ComScope::ComScope() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

ComScope::~ComScope() {
    CoUninitialize();
}

// If the ProgID lookup fails, creation is skipped. The answer always holds the HRESULT, and it
// holds the object only on success.
DispatchAnswer CreateByProgId(const std::string& progId) {
    DispatchAnswer answer;
    CLSID clsid{};
    HRESULT result = CLSIDFromProgID(Wide(progId).c_str(), &clsid);
    ComRef<IDispatch> object;
    if (SUCCEEDED(result))
        result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(object.Receive()));
    answer.result = static_cast<std::uint32_t>(result);
    if (SUCCEEDED(result))
        answer.value =
            std::shared_ptr<DispatchObjectRef>(std::make_shared<ComDispatch>(std::move(object)));
    return answer;
}

// A mailItem that is not a ComDispatch is passed to SaveAsEml as null. On success the answer holds
// the returned file name as text.
DispatchAnswer SaveAsEmlWithExportDouble(const std::shared_ptr<DispatchObjectRef>& mailItem) {
    DispatchAnswer answer;
    ComRef<IEmlExport> exporter;
    HRESULT result = CoCreateInstance(GuidOf(doubles::kEmlExportClsid), nullptr,
                                      CLSCTX_INPROC_SERVER, GuidOf(doubles::kEmlExportIid),
                                      reinterpret_cast<void**>(exporter.Receive()));
    if (SUCCEEDED(result)) {
        const auto* com = dynamic_cast<const ComDispatch*>(mailItem.get());
        Bstr fileName;
        result = exporter->SaveAsEml(com ? com->Get() : nullptr, fileName.Receive());
        if (SUCCEEDED(result))
            answer.value = TextOf(fileName.Get());
    }
    answer.result = static_cast<std::uint32_t>(result);
    return answer;
}

} // namespace qv::test

/*
 * Implements one strict IDispatch shared by the test doubles. GetIDsOfNames turns a name into the
 * 1-based position of the matching entry in the subclass's Members() list, ignoring case. Invoke
 * uses that id to find the member and checks the flags, named arguments, argument count and
 * argument kinds as COM would. It then runs the member's handler with a Call that wraps the
 * DISPPARAMS. Each Invoke passes one line to RecordLine, marked as refused, as an error or as
 * plain success; the line is built from Subject(), the member name, the access suffix and
 * RecordedArgument of each argument in caller order. Requested failures and any std::exception
 * from a handler become DISP_E_EXCEPTION with a filled EXCEPINFO.
 */
#include "tests/support/platform/windows/doubles/Dispatch.h"

#include "common/platform/AppendFile.h"
#include "common/platform/windows/WideText.h"
#include "tests/support/DavidDoubleArchive.h"
#include "tests/support/ComDoubleIds.h"

#include <cstdio>
#include <cwctype>

namespace qv::test::doubles {
namespace {

using platform::windows::Narrow;
using platform::windows::Wide;

// Formats a code as 0x followed by eight upper-case hex digits; for example, 0x80020003 stays
// "0x80020003". Sixteen bytes hold those ten characters plus the terminator.
std::string Hex(std::uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

// Compares lower-cased characters one at a time. The final test is true only when both strings end
// together, so "Get" does not match "GetAll".
bool SameName(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::towlower(*a) != std::towlower(*b))
            return false;
    }
    return *a == *b;
}

// Each kind requires an exact vt. The by-reference kinds also need a non-null pointer, and
// VariantRefDispatch also needs the pointed-to VARIANT to hold VT_DISPATCH; any other value falls
// through to false.
bool Matches(ArgKind kind, const VARIANT& value) {
    switch (kind) {
    case ArgKind::I4:
        return value.vt == VT_I4;
    case ArgKind::Text:
        return value.vt == VT_BSTR;
    case ArgKind::Missing:
        return value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND;
    case ArgKind::I4ByRef:
        return value.vt == (VT_I4 | VT_BYREF) && value.plVal != nullptr;
    case ArgKind::VariantRefDispatch:
        return value.vt == (VT_VARIANT | VT_BYREF) && value.pvarVal != nullptr &&
               value.pvarVal->vt == VT_DISPATCH;
    case ArgKind::TextOrI4:
        return value.vt == VT_BSTR || value.vt == VT_I4;
    }
    return false;
}

// Which access the caller asked for, as the record writes it.
std::string AccessSuffix(WORD flags) {
    // A put bit wins over any other bit. A call with DISPATCH_METHOD together with
    // DISPATCH_PROPERTYGET records no suffix.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
        return " put";
    if (flags & DISPATCH_METHOD)
        return "";
    return " get";
}

// S_OK, or what COM answers a call that does not fit the member.
HRESULT CheckCall(const Member& member, WORD flags, const DISPPARAMS& params, UINT* argError) {
    // Indexed in Access order (Method, Get, Put). The member only needs its own bit among the
    // flags, so a Get member also accepts METHOD|PROPERTYGET.
    static constexpr WORD kFlagOf[] = {DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT};
    if (!(flags & kFlagOf[static_cast<int>(member.access)]))
        return DISP_E_MEMBERNOTFOUND;
    // A put must carry exactly one named argument, DISPID_PROPERTYPUT; every other access must
    // carry none.
    if (member.access == Access::Put) {
        if (params.cNamedArgs != 1 || params.rgdispidNamedArgs == nullptr ||
            params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_PARAMNOTFOUND;
    } else if (params.cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
    }
    // The count is compared before the kinds, so the loop never reads past member.args.
    if (params.cArgs != member.args.size())
        return DISP_E_BADPARAMCOUNT;
    for (UINT i = 0; i < params.cArgs; ++i) {
        // rgvarg holds arguments last first. With three arguments, i=0 (the caller's first) is
        // rgvarg[2], and argError receives that rgvarg position.
        const UINT position = params.cArgs - 1 - i;
        if (!Matches(member.args[i], params.rgvarg[position])) {
            if (argError)
                *argError = position;
            return DISP_E_TYPEMISMATCH;
        }
    }
    return S_OK;
}

// Zeroing first leaves the unused fields, such as bstrHelpFile, null. The detached BSTRs then
// belong to whoever receives the EXCEPINFO.
void FillException(EXCEPINFO* exception, const std::string& source, const std::string& text) {
    if (!exception)
        return;
    *exception = EXCEPINFO{};
    exception->bstrSource = Bstr(Wide(source)).Detach();
    exception->bstrDescription = Bstr(Wide(text)).Detach();
    exception->scode = E_FAIL;
}

} // namespace

// Index is in caller order and is reversed into the rgvarg layout. There is no bounds check:
// handlers rely on CheckCall having matched the count and kinds.
VARIANT& Call::Arg(std::size_t index) const {
    return params_.rgvarg[params_.cArgs - 1 - index];
}

std::int32_t Call::I4(std::size_t index) const {
    return Arg(index).lVal;
}

std::string Call::Text(std::size_t index) const {
    const BSTR text = Arg(index).bstrVal;
    return text ? Narrow(std::wstring_view(text, SysStringLen(text))) : "";
}

LONG& Call::I4Ref(std::size_t index) const {
    return *Arg(index).plVal;
}

// Reads pvarVal without a null test; the VariantRefDispatch check has already required it to be
// non-null and to hold a dispatch.
DispatchObject* Call::ObjectRef(std::size_t index) const {
    return DoubleObjectOf(Arg(index).pvarVal->pdispVal);
}

// Does nothing when the caller passed no result VARIANT; otherwise the VARIANT is initialised and
// then receives the value.
void Call::Result(Variant value) const {
    if (result_) {
        VariantInit(result_);
        value.MoveTo(*result_);
    }
}

// The double's own IID lets DoubleObjectOf recognise its objects. All three IIDs hand out the same
// IDispatch pointer and add a reference.
HRESULT __stdcall DispatchObject::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    static const GUID kDoubleObject = GuidOf(kDoubleObjectIid);
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        IsEqualIID(iid, kDoubleObject)) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG __stdcall DispatchObject::AddRef() {
    return ++references_;
}

// Returns the count taken from the atomic decrement, never a member read after delete.
ULONG __stdcall DispatchObject::Release() {
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

// No type information is offered: the count is zero and GetTypeInfo always fails.
HRESULT __stdcall DispatchObject::GetTypeInfoCount(UINT* count) {
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT __stdcall DispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info)
        *info = nullptr;
    return DISP_E_BADINDEX;
}

// Every id is set to DISPID_UNKNOWN first, and only the first name is resolved. Ids are 1-based,
// so 0 (DISPID_VALUE) is never handed out. Extra names give DISP_E_UNKNOWNNAME, while ids[0] keeps
// the member's id.
HRESULT __stdcall DispatchObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                                DISPID* ids) {
    if (!names || !ids || count == 0)
        return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    const std::vector<Member>& members = Members();
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (SameName(members[i].name, names[0])) {
            ids[0] = static_cast<DISPID>(i + 1);
            // Named arguments of methods are not supported.
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT __stdcall DispatchObject::Invoke(DISPID id, REFIID iid, LCID, WORD flags,
                                         DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                         UINT* argError) {
    const std::vector<Member>& members = Members();
    // Only ids 1 through the member count are valid, matching GetIDsOfNames. An unknown id is
    // written as "#" plus its number.
    const bool known = id >= 1 && static_cast<std::size_t>(id) <= members.size();
    const std::string memberName =
        known ? Narrow(members[static_cast<std::size_t>(id - 1)].name) : "#" + std::to_string(id);
    // Built before any check so that refused calls are recorded too, e.g. Element.Transfer
    // get(I4=3).
    std::string line = Subject() + "." + memberName + AccessSuffix(flags) + "(";
    for (UINT i = 0; params && i < params->cArgs; ++i)
        line += (i ? "," : "") + RecordedArgument(params->rgvarg[params->cArgs - 1 - i]);
    line += ")";
    // Checked in order: null params, a non-IID_NULL iid, an unknown id, then the member's rules.
    // The first failure is recorded with its hex code and returned.
    const HRESULT check =
        !params                      ? E_POINTER
        : !IsEqualIID(iid, IID_NULL) ? DISP_E_UNKNOWNINTERFACE
        : !known                     ? DISP_E_MEMBERNOTFOUND
                 : CheckCall(members[static_cast<std::size_t>(id - 1)], flags, *params, argError);
    if (FAILED(check)) {
        RecordLine(RecordFile(), line + " -> refused " + Hex(static_cast<std::uint32_t>(check)));
        return check;
    }
    const std::string subjectMember = Subject() + "." + memberName;
    try {
        // Lets a test force a failure of one "Subject.Member". It is thrown so that it takes the
        // same path as a handler's own error.
        if (FailRequested(subjectMember))
            throw RaisedError("Simulierter Fehler in " + subjectMember + ".");
        members[static_cast<std::size_t>(id - 1)].handler(*this, Call(*params, result));
    } catch (const std::exception& error) {
        RecordLine(RecordFile(), line + " -> error " + QuoteForRecord(error.what()));
        FillException(exception, Subject(), error.what());
        return DISP_E_EXCEPTION;
    }
    // Success is recorded only after the handler returns, and without the result value.
    RecordLine(RecordFile(), line);
    return S_OK;
}

// A failed query for the double's IID means a foreign object. The ComRef drops its added reference
// on return, so the pointer stays valid only while the caller holds its own reference.
DispatchObject* DoubleObjectOf(IUnknown* object) {
    if (!object)
        return nullptr;
    static const GUID kDoubleObject = GuidOf(kDoubleObjectIid);
    ComRef<IDispatch> found;
    if (FAILED(object->QueryInterface(kDoubleObject, reinterpret_cast<void**>(found.Receive()))))
        return nullptr;
    // The reference the caller holds keeps the object alive.
    return static_cast<DispatchObject*>(found.Get());
}

// Turns one argument into record text. A by-reference VARIANT recurses into its target, and a
// dispatch shows the double's Label() or "foreign". Any other vt shows "VT" plus hex, e.g. VT_R8
// gives "VT0x00000005".
std::string RecordedArgument(const VARIANT& value) {
    switch (value.vt) {
    case VT_I4:
        return "I4=" + std::to_string(value.lVal);
    case VT_I4 | VT_BYREF:
        return value.plVal ? "I4&=" + std::to_string(*value.plVal) : "I4&=null";
    case VT_I2:
        return "I2=" + std::to_string(value.iVal);
    case VT_BOOL:
        return "BOOL=" + std::to_string(value.boolVal ? 1 : 0);
    case VT_DATE:
        return "DATE=" + std::to_string(value.date);
    case VT_BSTR:
        return "BSTR=" + QuoteForRecord(value.bstrVal
                                            ? Narrow(std::wstring_view(value.bstrVal,
                                                                       SysStringLen(value.bstrVal)))
                                            : "");
    case VT_ERROR:
        return value.scode == DISP_E_PARAMNOTFOUND
                   ? "missing"
                   : "ERROR=" + Hex(static_cast<std::uint32_t>(value.scode));
    case VT_VARIANT | VT_BYREF:
        return value.pvarVal ? "VARIANT&->" + RecordedArgument(*value.pvarVal) : "VARIANT&->null";
    case VT_DISPATCH: {
        if (!value.pdispVal)
            return "DISPATCH null";
        const DispatchObject* object = DoubleObjectOf(value.pdispVal);
        return "DISPATCH " + (object ? object->Label() : std::string("foreign"));
    }
    default:
        return "VT" + Hex(value.vt);
    }
}

void RecordLine(const std::string& fileName, const std::string& line) {
    if (!fileName.empty())
        platform::AppendToFile(fileName, line + "\n");
}

// The first call asks for the needed size including the terminator, and 0 means unset. The second
// call returns the length without the terminator, so the resize drops it.
std::string EnvironmentText(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return Narrow(value);
}

// Splits on commas, trims the spaces around each item and compares exactly; an empty or all-space
// item never matches. For example, "Element.Transfer, Archive.Save" holds "Archive.Save".
bool ListHolds(const std::string& list, const std::string& entry) {
    std::size_t start = 0;
    while (start <= list.size()) {
        auto end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::string item = list.substr(start, end - start);
        const auto first = item.find_first_not_of(' ');
        const auto last = item.find_last_not_of(' ');
        if (first != std::string::npos && item.substr(first, last - first + 1) == entry)
            return true;
        // Moves past the comma; after the last item, start becomes size()+1 and the loop ends.
        start = end + 1;
    }
    return false;
}

} // namespace qv::test::doubles

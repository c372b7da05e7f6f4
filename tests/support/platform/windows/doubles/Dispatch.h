#pragma once
// One strict IDispatch for every object of the doubles: each class lists its
// members (name, read/write/method, the kinds of its arguments, a handler);
// Invoke refuses every call that breaks that list as COM would, records each
// call and turns the handlers' errors into DISP_E_EXCEPTION.

#include "tests/support/platform/windows/doubles/ComRef.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::test::doubles {

enum class Access { Method, Get, Put };

enum class ArgKind {
    I4,                 // VT_I4
    Text,               // VT_BSTR
    Missing,            // VT_ERROR holding DISP_E_PARAMNOTFOUND
    I4ByRef,            // VT_I4 | VT_BYREF
    VariantRefDispatch, // VT_VARIANT | VT_BYREF pointing to a VT_DISPATCH
    TextOrI4,           // VT_BSTR or VT_I4
};

// An error the double raises: the text becomes the EXCEPINFO's description.
class RaisedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DispatchObject;

// The arguments of one call, in the order the caller wrote them.
class Call {
public:
    Call(DISPPARAMS& params, VARIANT* result) : params_(params), result_(result) {}
    VARIANT& Arg(std::size_t index) const;
    std::int32_t I4(std::size_t index) const;
    std::string Text(std::size_t index) const;
    LONG& I4Ref(std::size_t index) const;
    // The double's object behind a VARIANT& argument; nullptr for a foreign one.
    DispatchObject* ObjectRef(std::size_t index) const;
    void Result(Variant value) const;

private:
    DISPPARAMS& params_;
    VARIANT* result_;
};

struct Member {
    const wchar_t* name;
    Access access;
    std::vector<ArgKind> args;
    std::function<void(DispatchObject&, const Call&)> handler;
};

// Builds a member whose handler is a method of T.
template <typename T>
Member MemberOf(const wchar_t* name, Access access, std::vector<ArgKind> args,
                void (T::*handler)(const Call&)) {
    return {name, access, std::move(args), [handler](DispatchObject& object, const Call& call) {
                (static_cast<T&>(object).*handler)(call);
            }};
}

class DispatchObject : public IDispatch {
public:
    DispatchObject() = default;
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;
    virtual ~DispatchObject() = default;

    HRESULT __stdcall QueryInterface(REFIID iid, void** object) override;
    ULONG __stdcall AddRef() override;
    ULONG __stdcall Release() override;
    HRESULT __stdcall GetTypeInfoCount(UINT* count) override;
    HRESULT __stdcall GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT __stdcall GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                    DISPID* ids) override;
    HRESULT __stdcall Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                             VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

    // The object's kind in the call record ("Element", "Elo.office").
    virtual std::string Subject() const = 0;
    // How the record shows the object as an argument: Archive "Fertig".
    virtual std::string Label() const { return Subject(); }
    // The .eml text of a David element; nullopt for every other object.
    virtual std::optional<std::string> EmlText() const { return std::nullopt; }

protected:
    virtual const std::vector<Member>& Members() const = 0;
    // The file that records the calls; empty for none.
    virtual std::string RecordFile() const = 0;
    // Whether the member (e.g. "Element.Transfer") is to fail on request.
    virtual bool FailRequested(const std::string& subjectMember) const = 0;

private:
    std::atomic<ULONG> references_{1};
};

// A new object of T with one reference, for the caller.
template <typename T, typename... Args> ComRef<IDispatch> NewObject(Args&&... args) {
    return ComRef<IDispatch>::Adopt(new T(std::forward<Args>(args)...));
}

// The double's object behind `object`; nullptr for a foreign one.
DispatchObject* DoubleObjectOf(IUnknown* object);

// How the record writes a value passed in.
std::string RecordedArgument(const VARIANT& value);
// Appends one line to the record file (nothing for an empty name).
void RecordLine(const std::string& fileName, const std::string& line);
// The value of an environment variable; empty when it is not set.
std::string EnvironmentText(const wchar_t* name);
// Whether the comma-separated list holds the entry.
bool ListHolds(const std::string& list, const std::string& entry);

} // namespace qv::test::doubles

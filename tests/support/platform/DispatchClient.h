#pragma once
// A raw late-bound COM client for the tests of the COM doubles: objects by
// ProgID, calls through IDispatch by member name with exactly the argument
// kinds and dispatch flags the test asks for. Windows only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qv::test {

class DispatchObjectRef;

// An argument left out (VT_ERROR with DISP_E_PARAMNOTFOUND).
struct MissingArg {
    bool operator==(const MissingArg&) const = default;
};
// An OLE automation date.
struct DateArg {
    double days = 0;
    bool operator==(const DateArg&) const = default;
};
// VT_NULL.
struct NullArg {
    bool operator==(const NullArg&) const = default;
};
// VT_I4 | VT_BYREF: the callee may change the number.
struct I4Ref {
    std::shared_ptr<std::int32_t> number;
    bool operator==(const I4Ref&) const = default;
};
// VT_VARIANT | VT_BYREF pointing to a VT_DISPATCH.
struct DispatchRef {
    std::shared_ptr<DispatchObjectRef> object;
    bool operator==(const DispatchRef&) const = default;
};

// A value passed or returned; monostate is VT_EMPTY.
using DispatchValue = std::variant<std::monostate, NullArg, std::int32_t, std::string, DateArg,
                                   std::vector<std::string>, std::shared_ptr<DispatchObjectRef>,
                                   MissingArg, I4Ref, DispatchRef>;

enum class DispatchAccess {
    Method,     // DISPATCH_METHOD
    Get,        // DISPATCH_PROPERTYGET
    Put,        // DISPATCH_PROPERTYPUT with the named argument DISPID_PROPERTYPUT
    PutUnnamed, // DISPATCH_PROPERTYPUT without it
};

struct DispatchAnswer {
    std::uint32_t result = 0; // the HRESULT
    DispatchValue value;
    std::string description; // of the EXCEPINFO, for DISP_E_EXCEPTION
    bool Ok() const { return result == 0; }
};

// One IDispatch reference.
class DispatchObjectRef {
public:
    virtual ~DispatchObjectRef() = default;
    virtual DispatchAnswer Invoke(const std::string& member, DispatchAccess access,
                                  const std::vector<DispatchValue>& args) = 0;
    DispatchAnswer Call(const std::string& member, const std::vector<DispatchValue>& args = {}) {
        return Invoke(member, DispatchAccess::Method, args);
    }
    DispatchAnswer Get(const std::string& member) {
        return Invoke(member, DispatchAccess::Get, {});
    }
};

// The object of the value; nullptr for any other kind.
std::shared_ptr<DispatchObjectRef> ObjectOf(const DispatchValue& value);

// Keeps a single-threaded COM apartment while it lives.
class ComScope {
public:
    ComScope();
    ~ComScope();
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
};

// CoCreateInstance by ProgID; the answer's value holds the object.
DispatchAnswer CreateByProgId(const std::string& progId);

// The e-mail export double: created by its CLSID and interface, and its
// SaveAsEml called through the interface's slot 7. The value is the file name.
DispatchAnswer SaveAsEmlWithExportDouble(const std::shared_ptr<DispatchObjectRef>& mailItem);

} // namespace qv::test

#pragma once
// Late-bound automation: objects created by their registered name, members
// called by name with plain values (COM's IDispatch on Windows). Off Windows
// nothing can be created; the interfaces still let code that speaks to such
// objects be written, and tested, once for every system.

#include "common/platform/Override.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace qv::platform {

class AutomationObject;

// A failed automation call; what() is the callee's own message when it gave
// one, else the system's text for the failure.
class AutomationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An object or component that could not be created: not registered, an
// invalid identifier, or refused by COM.
class AutomationCreationError : public AutomationError {
public:
    using AutomationError::AutomationError;
};

// A date and time as automation passes it: days since 30.12.1899 00:00, the
// time of day as the fraction (local time, no zone).
struct AutomationDate {
    double days = 0;
    friend bool operator==(const AutomationDate&, const AutomationDate&) = default;
};

// An argument left out of a call (an optional argument not passed).
struct AutomationMissing {
    friend bool operator==(const AutomationMissing&, const AutomationMissing&) = default;
};

// A null value (a field that holds nothing), as opposed to an empty one.
struct AutomationNull {
    friend bool operator==(const AutomationNull&, const AutomationNull&) = default;
};

// A value passed to or returned by a member call. Integers are sent as 32-bit
// integers unless they are 64-bit ones; every integer kind received arrives
// as std::int64_t, every floating kind as double.
class AutomationValue {
public:
    using Array = std::vector<AutomationValue>;
    using Object = std::shared_ptr<AutomationObject>;
    using Storage =
        std::variant<std::monostate, AutomationNull, AutomationMissing, bool, std::int32_t,
                     std::int64_t, double, std::string, AutomationDate, Array, Object>;

    AutomationValue() = default;
    AutomationValue(AutomationNull value) : value_(value) {}
    AutomationValue(AutomationMissing value) : value_(value) {}
    AutomationValue(bool value) : value_(value) {}
    AutomationValue(std::int32_t value) : value_(value) {}
    AutomationValue(std::int64_t value) : value_(value) {}
    AutomationValue(double value) : value_(value) {}
    AutomationValue(std::string value) : value_(std::move(value)) {}
    AutomationValue(const char* value) : value_(std::string(value)) {}
    AutomationValue(AutomationDate value) : value_(value) {}
    AutomationValue(Array value) : value_(std::move(value)) {}
    AutomationValue(Object value) : value_(std::move(value)) {}

    const Storage& Get() const { return value_; }
    template <class T> bool Holds() const { return std::holds_alternative<T>(value_); }
    bool IsEmpty() const { return Holds<std::monostate>(); }

    // The object; throws AutomationError when the value holds none.
    Object AsObject() const;
    // A 32- or 64-bit integer, or a text holding a decimal integer; throws
    // AutomationError for anything else.
    std::int64_t AsInteger() const;
    // A text; throws AutomationError for anything else.
    const std::string& AsText() const;

private:
    Storage value_;
};

// One argument of a call; one passed by reference receives what the callee
// left there.
struct AutomationArgument {
    AutomationValue value;
    bool byReference = false;
};

using AutomationArguments = std::vector<AutomationArgument>;

// An automation object. Every call throws AutomationError when it fails.
class AutomationObject {
public:
    virtual ~AutomationObject() = default;
    // Calls the method `member` with `arguments`, in the order written.
    virtual AutomationValue Call(const std::string& member, AutomationArguments& arguments) = 0;
    // Reads the property `member`.
    virtual AutomationValue Get(const std::string& member) = 0;
    // Writes the property `member`.
    virtual void Put(const std::string& member, const AutomationValue& value) = 0;

    // Call with arguments none of which is passed by reference.
    AutomationValue Call(const std::string& member, std::vector<AutomationValue> arguments = {});
};

// A library loaded by name, kept loaded while the object lives.
class LoadedLibrary {
public:
    virtual ~LoadedLibrary() = default;
};

// Where automation objects come from.
class Automation {
public:
    virtual ~Automation() = default;
    // Whether this system has automation objects at all (Windows); where it
    // has none, every creation fails.
    virtual bool Available() const = 0;
    // The object registered under `progId`. Throws AutomationCreationError.
    virtual std::shared_ptr<AutomationObject> CreateObject(const std::string& progId) = 0;
    // Creates the class `classId` ("{...}"), asks it for the interface
    // `interfaceId` and calls that interface's first method after the
    // IDispatch ones with `item` and an out text, which it returns. Throws
    // AutomationCreationError when the component cannot be created, and
    // AutomationError for a failure code of the method.
    virtual std::string CallFirstCustomMethod(const std::string& classId,
                                              const std::string& interfaceId,
                                              AutomationObject& item) = 0;
    // Loads the library `name`; nothing, and the system's message in
    // `error`, when it cannot be loaded.
    virtual std::unique_ptr<LoadedLibrary> LoadLibraryByName(const std::string& name,
                                                             std::string& error) = 0;
};

Automation& CurrentAutomation();
std::unique_ptr<Automation>& InstanceSlot(InstanceOf<Automation>);

} // namespace qv::platform

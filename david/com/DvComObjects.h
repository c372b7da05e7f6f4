#pragma once
// Internal to qv_david_com: the David object model over David's automation
// objects. Every typed method is one late-bound member call; its result is
// converted by the one helper of ComObject.

#include "common/platform/Automation.h"
#include "david/DvObjects.h"
#include "david/com/DvComValue.h"

#include <map>
#include <memory>
#include <string>
#include <type_traits>

namespace qv::dvcom {

// The `_ID` values as David sent them, by the field value made of them, so
// that ItemFromID sends back exactly the kind David gave. Shared by the
// objects of one session.
class IdMemory {
public:
    void Remember(const DvVariant& id, const platform::AutomationValue& received);
    // What David sent for `id`; else `id` converted (ToAutomationValue).
    platform::AutomationValue Recall(const DvVariant& id) const;

private:
    std::map<std::string, platform::AutomationValue> received_;
};

// One automation object of David.
class ComObject {
public:
    ComObject(std::shared_ptr<platform::AutomationObject> object, std::shared_ptr<IdMemory> ids);
    virtual ~ComObject() = default;

    const std::shared_ptr<platform::AutomationObject>& Object() const { return object_; }

protected:
    // What a member gives as the typed methods return it: an object wrapper
    // as a shared pointer, anything else (text, integer, field value) as is.
    template <class T>
    using Result = std::conditional_t<std::is_base_of_v<ComObject, T>, std::shared_ptr<T>, T>;

    template <class T> Result<T> Read(const std::string& member) const {
        return Convert<T>(member, object_->Get(member));
    }
    template <class T>
    Result<T> Invoke(const std::string& member,
                     platform::AutomationArguments arguments = {}) const {
        return Convert<T>(member, object_->Call(member, arguments));
    }
    // The call itself, for arguments passed by reference.
    platform::AutomationValue InvokeRaw(const std::string& member,
                                        platform::AutomationArguments& arguments) const {
        return object_->Call(member, arguments);
    }
    template <class T>
    Result<T> Convert(const std::string& member, const platform::AutomationValue& value) const;

    // A wrapper of this session for `object`.
    template <class T>
    std::shared_ptr<T> Wrap(std::shared_ptr<platform::AutomationObject> object) const {
        return std::make_shared<T>(std::move(object), ids_);
    }
    IdMemory& Ids() const { return *ids_; }
    // The object `value` holds, or nullptr for none (empty, null, a null object).
    static std::shared_ptr<platform::AutomationObject>
    ObjectOrNull(const platform::AutomationValue& value);

private:
    std::shared_ptr<platform::AutomationObject> object_;
    std::shared_ptr<IdMemory> ids_;
};

// The object a member gave; throws DvError naming the member for none.
std::shared_ptr<platform::AutomationObject> ObjectResult(const std::string& member,
                                                         const platform::AutomationValue& value);

template <class T>
ComObject::Result<T> ComObject::Convert(const std::string& member,
                                        const platform::AutomationValue& value) const {
    if constexpr (std::is_void_v<T>)
        return;
    else if constexpr (std::is_base_of_v<ComObject, T>)
        return Wrap<T>(ObjectResult(member, value));
    else if constexpr (std::is_same_v<T, std::string>)
        return TextOf(value);
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return Int32Of(member, value);
    else
        return ToDvVariant(value);
}

// The application object (DVOBJAPILib.DvISEApi).
std::shared_ptr<IDvApplication> MakeApplication(std::shared_ptr<platform::AutomationObject> object);

// The automation object of an element of this backend; throws DvError for
// an element of another backend.
platform::AutomationObject& ElementObject(IDvElement& element);

} // namespace qv::dvcom

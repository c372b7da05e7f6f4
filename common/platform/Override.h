#pragma once
// Replaceable process-wide instances: each replaceable interface (the event
// log, the clock, the service manager, ...) has one instance, made on first
// use. A test puts its own in place for a scope with Override, which restores
// the previous one when it goes out of scope.

#include <memory>
#include <utility>

namespace qv::platform {

// Names the instance of `Interface`. The interface's header declares
//   std::unique_ptr<Interface>& InstanceSlot(InstanceOf<Interface>);
// beside the interface and its source defines it. Override finds it by the
// argument's type, so a library above the platform layer can have
// replaceable interfaces of its own.
template <class Interface> struct InstanceOf {};

// Installs `replacement` for the lifetime of this object.
template <class Interface> class Override {
public:
    explicit Override(std::unique_ptr<Interface> replacement)
        : previous_(std::exchange(InstanceSlot(InstanceOf<Interface>{}), std::move(replacement))) {}
    ~Override() { InstanceSlot(InstanceOf<Interface>{}) = std::move(previous_); }
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    std::unique_ptr<Interface> previous_;
};

} // namespace qv::platform

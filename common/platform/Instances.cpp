// The process-wide instance of each replaceable interface of the platform
// layer, made on first use by the running platform's Make function.

#include "common/platform/PlatformFactory.h"

namespace qv::platform {

namespace {

// One static per Interface type: the first call runs `make` once and every later call returns that
// same slot, so `make` is only used the first time.
template <class Interface>
std::unique_ptr<Interface>& SlotMadeBy(std::unique_ptr<Interface> (*make)()) {
    static std::unique_ptr<Interface> instance = make();
    return instance;
}

} // namespace

// Handing out the slot itself lets Override swap in a replacement and later restore the previous
// one; each Current function sees whatever the slot holds at the moment it is called.
std::unique_ptr<EventLog>& InstanceSlot(InstanceOf<EventLog>) {
    return SlotMadeBy(MakeEventLog);
}
std::unique_ptr<FileTimes>& InstanceSlot(InstanceOf<FileTimes>) {
    return SlotMadeBy(MakeFileTimes);
}
std::unique_ptr<StartCounter>& InstanceSlot(InstanceOf<StartCounter>) {
    return SlotMadeBy(MakeStartCounter);
}
std::unique_ptr<ServiceManager>& InstanceSlot(InstanceOf<ServiceManager>) {
    return SlotMadeBy(MakeServiceManager);
}
std::unique_ptr<MonotonicClock>& InstanceSlot(InstanceOf<MonotonicClock>) {
    return SlotMadeBy(MakeMonotonicClock);
}
std::unique_ptr<Shell>& InstanceSlot(InstanceOf<Shell>) {
    return SlotMadeBy(MakeShell);
}
std::unique_ptr<UserSettings>& InstanceSlot(InstanceOf<UserSettings>) {
    return SlotMadeBy(MakeUserSettings);
}
std::unique_ptr<Automation>& InstanceSlot(InstanceOf<Automation>) {
    return SlotMadeBy(MakeAutomation);
}

// Dereferences without a check: the slot must hold an instance when this is called, which holds
// after first use unless a null replacement was installed.
EventLog& CurrentEventLog() {
    return *InstanceSlot(InstanceOf<EventLog>{});
}
FileTimes& CurrentFileTimes() {
    return *InstanceSlot(InstanceOf<FileTimes>{});
}
StartCounter& CurrentStartCounter() {
    return *InstanceSlot(InstanceOf<StartCounter>{});
}
ServiceManager& CurrentServiceManager() {
    return *InstanceSlot(InstanceOf<ServiceManager>{});
}
MonotonicClock& CurrentMonotonicClock() {
    return *InstanceSlot(InstanceOf<MonotonicClock>{});
}
Shell& CurrentShell() {
    return *InstanceSlot(InstanceOf<Shell>{});
}
UserSettings& CurrentUserSettings() {
    return *InstanceSlot(InstanceOf<UserSettings>{});
}
Automation& CurrentAutomation() {
    return *InstanceSlot(InstanceOf<Automation>{});
}

} // namespace qv::platform

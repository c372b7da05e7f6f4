#pragma once
// Owning wrappers of Windows handles: the handle is closed with its own close
// function when the wrapper goes out of scope.

#include <utility>
#include <windows.h>

namespace qv::platform::windows {

// `Close` releases one valid handle. INVALID_HANDLE_VALUE, which some calls
// return for a kernel handle on failure, is kept as no handle.
template <class Handle, auto Close> class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(Valid(handle) ? handle : nullptr) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = other.Release();
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Handle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    Handle Release() { return std::exchange(handle_, nullptr); }
    void Reset() {
        if (handle_ != nullptr)
            Close(std::exchange(handle_, nullptr));
    }
    // For calls that hand back a new handle through a pointer; the old one
    // is closed first.
    Handle* Receive() {
        Reset();
        return &handle_;
    }

private:
    static bool Valid(Handle handle) {
        return handle != nullptr && handle != reinterpret_cast<Handle>(INVALID_HANDLE_VALUE);
    }

    Handle handle_ = nullptr;
};

// Kernel objects: files, pipes, processes, threads, events, mutexes.
using UniqueKernelHandle = UniqueHandle<HANDLE, &CloseHandle>;
// The service manager and its services.
using UniqueServiceHandle = UniqueHandle<SC_HANDLE, &CloseServiceHandle>;
// Registry keys.
using UniqueKey = UniqueHandle<HKEY, &RegCloseKey>;
// Event sources of the event log.
using UniqueEventSource = UniqueHandle<HANDLE, &DeregisterEventSource>;

} // namespace qv::platform::windows

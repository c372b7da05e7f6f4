#pragma once
// Owning COM references and the automation types that COM hands out: each
// released exactly once, when its owner goes.

#include <objbase.h>
#include <oleauto.h>
#include <utility>

namespace qv::platform::windows {

// One reference to a COM interface.
template <class Interface> class ComPointer {
public:
    ComPointer() = default;
    // Takes over a reference the caller owns.
    static ComPointer Adopt(Interface* pointer) {
        ComPointer result;
        result.pointer_ = pointer;
        return result;
    }
    // Adds a reference of its own to `pointer`.
    static ComPointer Share(Interface* pointer) {
        if (pointer)
            pointer->AddRef();
        return Adopt(pointer);
    }
    ComPointer(const ComPointer& other) : pointer_(other.pointer_) {
        if (pointer_)
            pointer_->AddRef();
    }
    ComPointer(ComPointer&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPointer& operator=(ComPointer other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~ComPointer() {
        if (pointer_)
            pointer_->Release();
    }

    Interface* Get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // Hands the reference to the caller.
    Interface* Detach() { return std::exchange(pointer_, nullptr); }
    // The place a COM call writes a new reference to; the old one is released.
    Interface** Receive() {
        *this = ComPointer();
        return &pointer_;
    }

private:
    Interface* pointer_ = nullptr;
};

// A VARIANT cleared when it goes.
class UniqueVariant {
public:
    UniqueVariant() { VariantInit(&value_); }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;
    ~UniqueVariant() { VariantClear(&value_); }

    VARIANT* Get() { return &value_; }
    const VARIANT& operator*() const { return value_; }

private:
    VARIANT value_;
};

// A BSTR freed when it goes.
class UniqueBstr {
public:
    UniqueBstr() = default;
    explicit UniqueBstr(BSTR value) : value_(value) {}
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;
    ~UniqueBstr() { SysFreeString(value_); }

    BSTR Get() const { return value_; }
    BSTR* Receive() {
        SysFreeString(std::exchange(value_, nullptr));
        return &value_;
    }
    // Ownership passes to the caller.
    BSTR Release() { return std::exchange(value_, nullptr); }

private:
    BSTR value_ = nullptr;
};

} // namespace qv::platform::windows

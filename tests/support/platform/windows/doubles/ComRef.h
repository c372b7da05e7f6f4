#pragma once
// Owners of COM references, BSTRs, VARIANTs and SAFEARRAYs.

#include "common/platform/windows/ComPointer.h"

#include <objbase.h>
#include <oleauto.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::test::doubles {

// Holds one reference of a COM object and releases it.
template <typename T> using ComRef = platform::windows::ComPointer<T>;

// Owns a BSTR.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::wstring_view text)
        : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    Bstr& operator=(Bstr&& other) noexcept {
        std::swap(text_, other.text_);
        return *this;
    }
    ~Bstr() { SysFreeString(text_); }
    BSTR Get() const { return text_; }
    BSTR Detach() { return std::exchange(text_, nullptr); }
    BSTR* Receive() {
        *this = Bstr();
        return &text_;
    }
    std::wstring Text() const { return text_ ? std::wstring(text_, SysStringLen(text_)) : L""; }

private:
    BSTR text_ = nullptr;
};

// Owns a VARIANT and clears it.
class Variant {
public:
    Variant() { VariantInit(&value_); }
    Variant(const Variant& other) : Variant() {
        VariantCopy(&value_, const_cast<VARIANT*>(&other.value_));
    }
    Variant& operator=(const Variant& other) {
        if (this != &other)
            VariantCopy(&value_, const_cast<VARIANT*>(&other.value_));
        return *this;
    }
    Variant(Variant&& other) noexcept : Variant() { std::swap(value_, other.value_); }
    Variant& operator=(Variant&& other) noexcept {
        std::swap(value_, other.value_);
        return *this;
    }
    ~Variant() { VariantClear(&value_); }
    VARIANT& Get() { return value_; }
    const VARIANT& Get() const { return value_; }
    // Hands the value to the caller (whose VARIANT must be empty).
    void MoveTo(VARIANT& target) {
        target = value_;
        VariantInit(&value_);
    }

private:
    VARIANT value_;
};

// Owns a SAFEARRAY.
class SafeArray {
public:
    explicit SafeArray(SAFEARRAY* array) : array_(array) {}
    SafeArray(const SafeArray&) = delete;
    SafeArray& operator=(const SafeArray&) = delete;
    ~SafeArray() {
        if (array_)
            SafeArrayDestroy(array_);
    }
    SAFEARRAY* Get() const { return array_; }
    SAFEARRAY* Detach() { return std::exchange(array_, nullptr); }

private:
    SAFEARRAY* array_;
};

// Variants of the kinds the doubles hand out.
Variant VariantOfI4(LONG number);
Variant VariantOfText(const std::string& utf8);
Variant VariantOfDate(double days);
Variant VariantOfTexts(const std::vector<std::string>& utf8);
Variant VariantOfNull();
Variant VariantOfDispatch(ComRef<IDispatch> object);

// A GUID from its text "{...}".
GUID GuidOf(const wchar_t* text);

} // namespace qv::test::doubles

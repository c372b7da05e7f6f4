/*
 * Builds the owned VARIANTs that the doubles return, and parses GUID text. Each builder fills a
 * fresh Variant and moves ownership of any BSTR, array or interface into it through Detach.
 * VariantClear in the Variant's destructor then frees what was moved in.
 */
#include "tests/support/platform/windows/doubles/ComRef.h"

#include "common/platform/windows/WideText.h"

namespace qv::test::doubles {

using platform::windows::Wide;

Variant VariantOfI4(LONG number) {
    Variant value;
    value.Get().vt = VT_I4;
    value.Get().lVal = number;
    return value;
}

Variant VariantOfText(const std::string& utf8) {
    Variant value;
    value.Get().vt = VT_BSTR;
    value.Get().bstrVal = Bstr(Wide(utf8)).Detach();
    return value;
}

Variant VariantOfDate(double days) {
    Variant value;
    value.Get().vt = VT_DATE;
    value.Get().date = days;
    return value;
}

Variant VariantOfTexts(const std::vector<std::string>& utf8) {
    SafeArray array(SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(utf8.size())));
    for (LONG i = 0; i < static_cast<LONG>(utf8.size()); ++i) {
        Variant item = VariantOfText(utf8[static_cast<std::size_t>(i)]);
        // SafeArrayPutElement copies the VARIANT into the array, so item still frees its own BSTR
        // when it goes out of scope. An empty list gives a zero-length array.
        SafeArrayPutElement(array.Get(), &i, &item.Get());
    }
    Variant value;
    value.Get().vt = VT_ARRAY | VT_VARIANT;
    value.Get().parray = array.Detach();
    return value;
}

Variant VariantOfNull() {
    Variant value;
    value.Get().vt = VT_NULL;
    return value;
}

Variant VariantOfDispatch(ComRef<IDispatch> object) {
    Variant value;
    value.Get().vt = VT_DISPATCH;
    value.Get().pdispVal = object.Detach();
    return value;
}

GUID GuidOf(const wchar_t* text) {
    GUID guid{};
    CLSIDFromString(text, &guid);
    return guid;
}

} // namespace qv::test::doubles

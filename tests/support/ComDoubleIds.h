#pragma once
// Class and interface identifiers of the COM test doubles (qv_com_doubles.dll).
// Plain text, no system header: tests on Linux name the export double too.

namespace qv::test::doubles {

// DVOBJAPILib.DvISEApi: the David application object.
inline constexpr const wchar_t* kDavidApplicationClsid = L"{11130125-852A-41DC-85FC-113426F1F270}";
// The e-mail export component and its interface (SaveAsEml in slot 7), as
// COM takes them and as Config.xml names them.
#define QV_EML_EXPORT_CLSID "{8D9AFA2F-AD68-4D27-8730-63F2BEF37425}"
#define QV_EML_EXPORT_IID "{3F7CFF39-4BD3-4472-A62A-E0902CF8E51D}"
inline constexpr const wchar_t* kEmlExportClsid = L"" QV_EML_EXPORT_CLSID;
inline constexpr const wchar_t* kEmlExportIid = L"" QV_EML_EXPORT_IID;
inline constexpr const char* kEmlExportClassIdText = QV_EML_EXPORT_CLSID;
inline constexpr const char* kEmlExportInterfaceIdText = QV_EML_EXPORT_IID;
// Elo.professional and Elo.office: the same client in two editions.
inline constexpr const wchar_t* kEloProfessionalClsid = L"{F0AD4629-E748-4CF6-B33F-F94F2AB3C868}";
inline constexpr const wchar_t* kEloOfficeClsid = L"{9B25DD9B-D28F-4612-9A0E-CF9889814A6C}";
// Private: lets one double recognise the objects of another.
inline constexpr const wchar_t* kDoubleObjectIid = L"{531606FA-B711-41CE-BD2A-B2A700B0D933}";

} // namespace qv::test::doubles

#pragma once
// The objects the DLL's class factories create.

#include "tests/support/platform/windows/doubles/ComRef.h"

#include <string>

namespace qv::test::doubles {

// The David application, with the archive of QV_DAVID_DOUBLE read now.
ComRef<IDispatch> NewDavidApplication();
// The e-mail export component.
ComRef<IUnknown> NewEmlExport();
// The ELO desktop client of the edition with this ProgID.
ComRef<IDispatch> NewEloClient(const std::string& progId);

} // namespace qv::test::doubles

#pragma once
// The interface of the e-mail export component as the product calls it: the
// first method after IDispatch's (vtable slot 7). It has external linkage on
// purpose: a client-local type would let the compiler assume no object of it
// exists and drop the call.

#include <objbase.h>
#include <oleauto.h>

namespace qv::test::doubles {

struct IEmlExport : public IDispatch {
    virtual HRESULT __stdcall SaveAsEml(IDispatch* mailItem, BSTR* fileName) = 0;
};

} // namespace qv::test::doubles

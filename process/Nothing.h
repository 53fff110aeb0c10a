#pragma once
// A member called on Nothing raises 91 ("Object variable not set") in the
// language; called through an empty pointer it would crash instead. must()
// stands wherever the process calls through a reference that may be Nothing
// (the active window, a folder not found, a window that has gone).
#include "platform/vb/Error.h"

#include <memory>

namespace process {

template <class T>
const std::shared_ptr<T>& must(const std::shared_ptr<T>& object)
{
    if (!object)
        vb::raiseError(vb::err::ObjectNotSet);
    return object;
}

}  // namespace process

#pragma once
// The interface of the in-process test server, known to the host and the
// server library alike (as a typed interface of a real server would be).
#include "platform/vb/Variant.h"

namespace comtest {

class IGreeter : public vb::Object {
public:
    virtual QString greet(const QString& name) const = 0;
    virtual int instances() const = 0;
};

}  // namespace comtest

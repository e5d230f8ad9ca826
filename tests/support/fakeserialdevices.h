#pragma once

#include "protocol/serialdevices.h"

namespace testsupport {

/// Serial devices as a test sets them; counts how often they were listed.
class FakeSerialDeviceLister : public protocol::SerialDeviceLister {
public:
    QList<protocol::SerialDevice> devices() const override {
        ++listed;
        return present;
    }

    QList<protocol::SerialDevice> present;
    mutable int listed = 0;
};

} // namespace testsupport

#pragma once

#include <QList>

namespace testsupport {

/// Leaves this process short of descriptors, as a flood of connections to another server of
/// the process would: lowers the soft descriptor limit to just above the descriptors open now,
/// then takes every free one but `spare`. release() (and the destructor) frees them; the
/// destructor also puts the limit back.
class DescriptorSqueeze {
public:
    explicit DescriptorSqueeze(int spare);
    ~DescriptorSqueeze();
    DescriptorSqueeze(const DescriptorSqueeze &) = delete;
    DescriptorSqueeze &operator=(const DescriptorSqueeze &) = delete;

    /// Whether the limit was lowered and the descriptors taken.
    bool ok() const { return m_ok; }
    void release();

private:
    QList<int> m_taken;
    unsigned long long m_oldSoft = 0;
    bool m_lowered = false;
    bool m_ok = false;
};

} // namespace testsupport

#pragma once
// Alg::IRecalcObserver: progress of the recalculation of stored points; Alg::CRecalcObserverAdapter
// hands both calls to a form unchanged (the form embeds it, constructed with itself).
#include <string>

namespace Device {
class CDeviceData;
}

namespace Alg {

class IRecalcObserver {
public:
    virtual ~IRecalcObserver() = default;
    virtual void OnRecalcStep(int position, const std::string& step, int total) = 0;
    // Before each point; *abort = true stops before this point.
    virtual void OnRecalcPoint(int position, int total, const Device::CDeviceData* point, bool* abort) = 0;
};

template <class T>
class CRecalcObserverAdapter : public IRecalcObserver {
public:
    explicit CRecalcObserverAdapter(T* owner) : m_Owner(owner) {}
    void OnRecalcStep(int position, const std::string& step, int total) override {
        m_Owner->OnRecalcStep(position, step, total);
    }
    void OnRecalcPoint(int position, int total, const Device::CDeviceData* point, bool* abort) override {
        m_Owner->OnRecalcPoint(position, total, point, abort);
    }

private:
    T* m_Owner;
};

}  // namespace Alg

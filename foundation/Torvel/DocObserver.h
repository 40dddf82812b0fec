#pragma once
// Torvel::IDocObserver: what the document (Torvel::CTorvelDoc) calls on its observers, on the
// user-interface thread.

namespace Torvel {

class IDocObserver {
public:
    // The selected car, period, series or parameters changed; bits are the document's change
    // bits (1: parameters).
    virtual void DocChanged(unsigned char bits) = 0;
    // A view (sender) moved the current point to the measurement point pointId.
    virtual void CurrentPointChanged(int pointId, void* sender) = 0;

protected:
    ~IDocObserver() = default;
};

}  // namespace Torvel

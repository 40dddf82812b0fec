#pragma once
// The production import whose progress steps a test sees on their way to the queue, on the
// worker's thread, before the queue does.
#include "calccore/import/FileLoaderImport.h"

#include <string>

namespace ImportFaults {

class CSteppedImport : public FileLoader::CInputDataImport, private Alg::IImportObserver {
public:
    bool ReadFromBlock(const Alg::CDataBlock& block, Alg::IImportObserver* observer, bool mayHold) override {
        m_Queue = observer;
        return CInputDataImport::ReadFromBlock(block, this, mayHold);
    }
    bool FlushHeld(Alg::IImportObserver* observer) override {
        m_Queue = observer;
        return CInputDataImport::FlushHeld(this);
    }

protected:
    virtual void Step(const std::string& step) = 0;
    // Whether the queue asks the import to stop by now.
    bool QueueAsksToStop() {
        bool abort = false;
        if (m_Queue) m_Queue->OnStep(0, "", 0, &abort);
        return abort;
    }

private:
    void OnStep(const int position, const std::string& step, const int total, bool* abort) override {
        Step(step);
        if (m_Queue) m_Queue->OnStep(position, step, total, abort);
    }

    Alg::IImportObserver* m_Queue = nullptr;
};

}  // namespace ImportFaults

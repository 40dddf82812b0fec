#pragma once
// TfrDBDataSet: a report dataset over a query: First opens it (or goes back to its first row).
#include "foundation/reportengine/Dataset.h"

class TIBQuery;

class TfrDBDataSet : public TfrDataset {
public:
    explicit TfrDBDataSet(std::string name = {}) : TfrDataset(std::move(name)) {}
    // Not owned; null gives an empty dataset.
    void SetDataSet(TIBQuery* query) { m_Query = query; }
    TIBQuery* DataSet() const { return m_Query; }

    void First() override;
    void Next() override;
    bool Eof() override;

private:
    TIBQuery* m_Query = nullptr;
};

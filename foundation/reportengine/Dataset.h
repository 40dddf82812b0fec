#pragma once
// The row sources of data bands. A dataset is walked First, then Next until Eof.
#include <functional>
#include <string>

class TfrDataset {
public:
    explicit TfrDataset(std::string name = {}) : Name(std::move(name)) {}
    virtual ~TfrDataset() = default;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() = 0;
    std::string Name;
};

// Rows kept by the caller: the three events walk them. Without OnCheckEOF the dataset has
// RangeEndCount rows (0 when that is negative).
class TfrUserDataset : public TfrDataset {
public:
    using TfrDataset::TfrDataset;
    std::function<void()> OnFirst;
    std::function<void()> OnNext;
    std::function<void(bool& eof)> OnCheckEOF;
    int RangeEndCount = -1;

    void First() override;
    void Next() override;
    bool Eof() override;

private:
    int m_Row = 0;
};

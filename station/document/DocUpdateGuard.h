#pragma once
// Torvel::CDocUpdateGuard: one update packet of the document for a block, so several changes
// reach the observers as one round (their bits plus 16) when the block ends, also by an
// exception.
namespace Torvel {

class CTorvelDoc;

class CDocUpdateGuard {
public:
    explicit CDocUpdateGuard(CTorvelDoc& doc, bool quiet = false);
    ~CDocUpdateGuard() noexcept(false);
    CDocUpdateGuard(const CDocUpdateGuard&) = delete;
    CDocUpdateGuard& operator=(const CDocUpdateGuard&) = delete;

private:
    CTorvelDoc& m_Doc;
    bool m_Quiet;
};

}  // namespace Torvel

/*
 * Fills the prepared pages from the template's bands. PrepareReport compiles the memo texts once,
 * then runs one or two passes over the template pages with a single CState, so the page count of
 * the first pass is known in the second. Within a pass, RunPage and RunData walk the bands, and
 * PrintBand lays each one out, breaks the page if it has to, and emits its objects into the last
 * prepared page. Layout leaves its result in shared state that the next Layout overwrites, so Emit
 * has to follow the Layout of the same band.
 */
#include "foundation/reportengine/Report.h"

#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Format.h"
#include "foundation/Helper/UserNumber.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/reportengine/Expression.h"
#include "foundation/reportengine/TextLayout.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// A zero DecimalSeparator means the user's own separator. Fixed builds its picture from the count
// of decimals: 2 gives "0.00", while 0 or less gives "0", with no separator.
std::string NumberToText(double v, const TfrFormat& format) {
    const char separator = format.DecimalSeparator ? format.DecimalSeparator : Helper::UserDecimalSeparator();
    switch (format.kind) {
        case TfrFormat::Kind::Mask:
            return Helper::FormatFloat(format.Mask, v, separator, ' ');
        case TfrFormat::Kind::Fixed: {
            const std::string picture = format.Decimals > 0 ? "0." + std::string(format.Decimals, '0') : "0";
            return Helper::FormatFloat(picture, v, separator, ' ');
        }
        case TfrFormat::Kind::General:
        default:
            return Helper::FormatFloat({}, v, separator, ' ');
    }
}

// Kinds other than number, text and bool, an empty value among them, print as nothing.
std::string ValueToText(const TfrValue& v, const TfrFormat& format) {
    switch (v.kind) {
        case TfrValue::Kind::Number:
            return NumberToText(v.Number, format);
        case TfrValue::Kind::Text:
            return v.Text;
        case TfrValue::Kind::Bool:
            return v.Bool ? "True" : "False";
        default:
            return {};
    }
}

// The bits are those of TfrPreparedObject::FontStyle and MakeFont: bold and underlined gives 1 | 4
// = 5.
int StyleOf(const TfrMemoView& m) {
    return (m.Bold ? 1 : 0) | (m.Italic ? 2 : 0) | (m.Underline ? 4 : 0);
}

// Raised between bands once the program's end has begun: the preparation is abandoned.
struct CEndBegun {};

// These bands do not count as the body of a page, so a page that holds just headers is still
// treated as unused when PrintBand decides on a break. The report title does count as body.
bool IsHeader(TfrBandType t) {
    return t == TfrBandType::PageHeader || t == TfrBandType::MasterHeader || t == TfrBandType::DetailHeader;
}

}  // namespace

struct TfrReport::CState : public frEngine::IValueSource {
    TfrReport* Report = nullptr;
    TfrPage* Page = nullptr;
    // Points into m_Prepared, whose growth can move its elements, so StartPage sets it anew after
    // adding a page.
    TfrPreparedPage* Current = nullptr;
    double CurY = 0;
    double Bottom = 0;
    bool BodyPrinted = false;
    bool AnyBodyPrinted = false;  // on the pages of the template page being run
    bool InPageBreak = false;
    int PageNo = 0;
    int TotalPages = 0;
    int Line = 0;
    std::string Date, Time;

    struct CDataRun {
        TfrBand* Data;
        TfrBand* Header;
    };
    // The data bands now running, outermost first, so that StartPage repeats a master header above
    // a detail header.
    std::vector<CDataRun> Runs;

    // One sum(...) of a memo. Node points into the expression trees held by Compiled, so those
    // must stay unchanged for as long as the aggregates are used.
    struct CAggregate {
        frEngine::CNode* Node = nullptr;
        TfrBand* Band = nullptr;
        double Sum = 0;
        bool Any = false;
    };
    std::vector<CAggregate> Aggregates;
    std::map<const TfrMemoView*, std::vector<frEngine::CSegment>> Compiled;

    // The built-in names are answered first, so OnGetValue is not asked for them. TOTALPAGES is
    // still 0 during the first pass.
    TfrValue Variable(const std::string& name) override {
        if (name == "PAGE#") return TfrValue::FromNumber(PageNo);
        if (name == "TOTALPAGES") return TfrValue::FromNumber(TotalPages);
        if (name == "LINE#") return TfrValue::FromNumber(Line);
        if (name == "DATE") return TfrValue::FromText(Date);
        if (name == "TIME") return TfrValue::FromText(Time);
        TfrValue value;
        if (Report->OnGetValue) Report->OnGetValue(name, value);
        return value;
    }

    TfrValue Aggregate(int index) override {
        if (index < 0 || index >= static_cast<int>(Aggregates.size())) return {};
        const CAggregate& a = Aggregates[index];
        return a.Any ? TfrValue::FromNumber(a.Sum) : TfrValue::FromNumber(0);
    }

    // Runs once, ahead of the passes: a memo text changed later, say in a band's hook, does not
    // show in this preparation. Each sum node gets its index in Aggregates; with two sums in the
    // template they are 0 and 1.
    void Compile() {
        Compiled.clear();
        Aggregates.clear();
        for (const auto& page : Report->m_Pages) {
            TfrBand* master = page->FindBand(TfrBandType::MasterData);
            for (const auto& band : page->Bands()) {
                for (const auto& object : band->Objects()) {
                    auto* memo = dynamic_cast<TfrMemoView*>(object.get());
                    if (!memo) continue;
                    auto& segments = Compiled[memo] = frEngine::CompileText(memo->Memo);
                    for (auto& segment : segments) {
                        if (!segment.Expr) continue;
                        frEngine::ForEachSum(*segment.Expr, [&](frEngine::CNode& node) {
                            CAggregate a;
                            a.Node = &node;
                            // A band name is looked up on the memo's own page. A sum whose band is
                            // not found there matches no row and stays 0.
                            a.Band = node.Name.empty() ? master : page->FindBand(node.Name);
                            node.Aggregate = static_cast<int>(Aggregates.size());
                            Aggregates.push_back(a);
                        });
                    }
                }
            }
        }
    }

    std::string MemoText(const TfrMemoView& memo) {
        std::string text;
        for (const auto& segment : Compiled[&memo]) {
            text += segment.Literal;
            if (segment.Expr) text += ValueToText(frEngine::Evaluate(*segment.Expr, *this), memo.Format);
        }
        return text;
    }

    // Adds the current row to the sums over this band. Empty values and those that are no number
    // are skipped: rows of 5, empty and 7 give 12.
    void Accumulate(TfrBand* band) {
        for (CAggregate& a : Aggregates) {
            if (a.Band != band) continue;
            const TfrValue v = frEngine::Evaluate(*a.Node->Left, *this);
            double number = 0;
            if (v.IsEmpty() || !frEngine::ToNumber(v, &number)) continue;
            a.Sum += number;
            a.Any = true;
        }
    }

    // Called as a run of the band starts, so detail sums begin again for each master row while the
    // master's go on. Nothing else clears them between passes: with DoublePass, a sum in the
    // report title, printed before the data, shows in the final pass the total left by the first.
    void ResetAggregates(TfrBand* band) {
        for (CAggregate& a : Aggregates)
            if (a.Band == band) a = CAggregate{a.Node, a.Band, 0, false};
    }

    double FooterHeight() const {
        TfrBand* footer = Page->FindBand(TfrBandType::PageFooter);
        return footer && footer->Visible ? footer->Height : 0;
    }

    // Headers are printed with BodyPrinted false and leave it so, which keeps them from asking for
    // another break while the page is being set up.
    void StartPage() {
        Report->m_Prepared.emplace_back();
        Current = &Report->m_Prepared.back();
        Current->Width = Page->WidthUnits();
        Current->Height = Page->HeightUnits();
        ++PageNo;
        CurY = Page->TopMargin;
        // The page footer's room is kept free from the start: a height of 1000 with a bottom
        // margin of 40 and a footer of 20 gives 940.
        Bottom = Page->HeightUnits() - Page->BottomMargin - FooterHeight();
        BodyPrinted = false;
        if (TfrBand* header = Page->FindBand(TfrBandType::PageHeader)) PrintBand(header);
        for (const CDataRun& run : Runs)
            if (run.Header && run.Header->Repeat) PrintBand(run.Header);
    }

    void EndPage() {
        TfrBand* footer = Page->FindBand(TfrBandType::PageFooter);
        if (!footer) return;
        if (footer->OnBeforePrint) footer->OnBeforePrint(*footer);
        if (!footer->Visible) return;
        Layout(*footer);
        Emit(*footer, Page->HeightUnits() - Page->BottomMargin - footer->Height);
    }

    // The flag stops a break within a break, for instance when the hook of a page header or footer
    // calls NewPage. If the program's end cuts the break short, the flag stays set, but the whole
    // state is then discarded.
    void NewPage() {
        if (InPageBreak) return;
        InPageBreak = true;
        EndPage();
        StartPage();
        InPageBreak = false;
    }

    struct CLaidMemo {
        const TfrMemoView* Memo;
        QStringList Lines;
        double Height;
        double FontSize;  // points, the memo's own or smaller to fit its widest word
        QString Text;
    };
    // Holds the memos of one band at a time, the one laid out last.
    std::vector<CLaidMemo> Laid;

    // Evaluates and wraps the band's memos; returns the height the band needs.
    double Layout(TfrBand& band) {
        Laid.clear();
        double height = band.Height;
        for (const auto& object : band.Objects()) {
            auto* memo = dynamic_cast<const TfrMemoView*>(object.get());
            if (!memo || !memo->Visible) continue;
            const QString family = QString::fromStdString(memo->FontName);
            const int style = StyleOf(*memo);
            const QString text = QString::fromStdString(MemoText(*memo));
            // A word wider than its cell is set smaller rather than cut, in every report.
            frEngine::CFittedText fitted =
                frEngine::FitText(text, family, memo->FontSize, style,
                                  memo->dx - frEngine::kGapX - frEngine::RightGap(memo->Alignment, memo->FrameTyp),
                                  memo->WordWrap);
            const double size = fitted.Points;
            QStringList& lines = fitted.Lines;
            // Empty text splits into one empty line; dropping it leaves a stretched memo needing
            // no more than its two gaps.
            if (lines.size() == 1 && lines[0].isEmpty()) lines.clear();
            double h = memo->dy;
            if (memo->Stretched) {
                const double need = lines.size() * frEngine::LineHeight(family, size, style) + 2 * frEngine::kGapY;
                h = std::max(h, need);
                // The band grows to the lowest edge of its stretched memos: a band of 20 with a
                // memo at y 2 that needs 40 becomes 42 high, and a stretched memo at y 0 is then
                // drawn 42 high as well.
                height = std::max(height, memo->y + h);
            }
            Laid.push_back({memo, std::move(lines), h, size, text});
        }
        // Stretched memos reach down to the bottom of a band that grew, so a row's frames
        // line up.
        if (height > band.Height)
            for (CLaidMemo& m : Laid)
                if (m.Memo->Stretched) m.Height = std::max(m.Height, height - m.Memo->y);
        return height;
    }

    // Places the band's objects as the last Layout of it left them.
    void Emit(TfrBand& band, double top) {
        const double left = Page->LeftMargin;
        size_t laid = 0;
        for (const auto& object : band.Objects()) {
            if (!object->Visible) continue;
            TfrPreparedObject o;
            o.PageFurniture = band.Type == TfrBandType::PageHeader || band.Type == TfrBandType::PageFooter;
            if (auto* memo = dynamic_cast<const TfrMemoView*>(object.get())) {
                // Laid has one entry for each visible memo in band order, so the objects and their
                // Visible flags must not change between Layout and Emit.
                const CLaidMemo& m = Laid[laid++];
                o.type = TfrPreparedObject::Type::Memo;
                o.Name = QString::fromStdString(memo->Name);
                o.Rect = QRectF(left + memo->x, top + memo->y, memo->dx, m.Height);
                o.Lines = m.Lines;
                o.Text = m.Text;
                o.FontName = QString::fromStdString(memo->FontName);
                o.FontSize = m.FontSize;
                o.FontStyle = static_cast<quint8>(StyleOf(*memo));
                o.FontColor = memo->FontColor;
                o.FillColor = memo->FillColor;
                o.Alignment = static_cast<quint8>(memo->Alignment);
                o.FrameTyp = static_cast<quint8>(memo->FrameTyp);
                o.FrameWidth = memo->FrameWidth;
            } else if (auto* chart = dynamic_cast<TfrChartView*>(object.get())) {
                o.type = TfrPreparedObject::Type::Picture;
                o.Name = QString::fromStdString(chart->Name);
                o.Rect = QRectF(left + chart->x, top + chart->y, chart->dx, chart->dy);
                if (chart->OnDraw) {
                    // The chart draws in units times kScale, like the rest of the drawing, while
                    // Rect stays in plain units.
                    const QRectF area(0, 0, chart->dx * frEngine::kScale, chart->dy * frEngine::kScale);
                    QPainter painter(&o.Picture);
                    chart->OnDraw(painter, area);
                    painter.end();
                    // The bounds are the chart's whole area, even if the drawing fills less of it.
                    o.Picture.setBoundingRect(area.toRect());
                } else {
                    o.Picture = chart->Picture;
                }
            } else {
                continue;
            }
            Current->Objects.push_back(std::move(o));
        }
    }

    // The hook runs before the layout, so what it changes in visibility or sizes is taken into
    // account. PrintRow passes runHook false because it has run the hook already.
    void PrintBand(TfrBand* band, bool runHook = true) {
        if (Report->OnBetweenBands) Report->OnBetweenBands();
        if (SystemHelper::EndBegun()) throw CEndBegun();
        if (runHook && band->OnBeforePrint) band->OnBeforePrint(*band);
        if (!band->Visible) return;
        double height = Layout(*band);
        // A band that does not fit moves on only if the page already has body: one taller than a
        // page is printed past the bottom instead of breaking without end. With Bottom 940, a band
        // of 30 at 920 moves and one of 20 stays, the small tolerance absorbing rounding.
        if (CurY + height > Bottom + 1e-6 && BodyPrinted) {
            NewPage();
            // The break has laid out the footer and headers over Laid, and values such as PAGE#
            // have changed, so the band is evaluated again.
            height = Layout(*band);
        }
        Emit(*band, CurY);
        CurY += height;
        if (!IsHeader(band->Type)) BodyPrinted = AnyBodyPrinted = true;
    }

    void RunData(TfrBand* data, TfrBand* header, TfrBand* footer, TfrBand* detail, TfrBand* detailHeader,
                 TfrBand* detailFooter) {
        ResetAggregates(data);
        // Printed before the run is pushed: if the header itself causes a break, StartPage does
        // not print it a second time.
        if (header) PrintBand(header);
        Runs.push_back({data, header});
        TfrDataset* ds = data->Dataset;
        // Without a dataset the band runs RecordCount times, a negative count meaning once. With
        // one, Eof ends the loop and the count is ignored.
        int count = data->RecordCount < 0 ? 1 : data->RecordCount;
        // Rewinding here lets a detail dataset be read again from its start for every master row.
        if (ds) ds->First();
        int line = 0;
        for (int i = 0; ds ? !ds->Eof() : i < count; ++i) {
            Line = ++line;
            PrintRow(data);
            if (detail) {
                RunData(detail, detailHeader, detailFooter, nullptr, nullptr, nullptr);
                // The detail rows have counted in Line too; the master's number is put back for
                // what follows.
                Line = line;
            }
            if (ds) ds->Next();
        }
        // Popped before the footer, so a footer that moves to a new page does not bring this
        // band's header with it.
        Runs.pop_back();
        if (footer) PrintBand(footer);
    }

    // The hook comes first so that it can hide the row, and a hidden row is left out of the sums.
    // Accumulating before printing lets a sum in the row include that row. The detail band still
    // runs under a hidden master row.
    void PrintRow(TfrBand* data) {
        if (data->OnBeforePrint) data->OnBeforePrint(*data);
        if (!data->Visible) return;
        Accumulate(data);
        PrintBand(data, false);
    }

    void RunPage(TfrPage* page) {
        Page = page;
        Runs.clear();
        const size_t firstPage = Report->m_Prepared.size();
        AnyBodyPrinted = false;
        StartPage();
        if (TfrBand* title = page->FindBand(TfrBandType::ReportTitle)) PrintBand(title);
        if (TfrBand* master = page->FindBand(TfrBandType::MasterData)) {
            RunData(master, page->FindBand(TfrBandType::MasterHeader), page->FindBand(TfrBandType::MasterFooter),
                    page->FindBand(TfrBandType::DetailData), page->FindBand(TfrBandType::DetailHeader),
                    page->FindBand(TfrBandType::DetailFooter));
        }
        if (TfrBand* summary = page->FindBand(TfrBandType::ReportSummary)) PrintBand(summary);
        EndPage();
        // A template page whose bands all stayed hidden or empty would print its page header
        // and footer alone: leave it out, unless the report would have no page at all.
        if (!AnyBodyPrinted) {
            if (firstPage == 0 && Blank.empty())
                Blank.assign(Report->m_Prepared.begin(), Report->m_Prepared.end());
            // Drops just the pages of this template page. PageNo goes back with them: after 3 kept
            // pages and one dropped, the next page is again number 4.
            Report->m_Prepared.resize(firstPage);
            PageNo = static_cast<int>(firstPage);
        }
    }

    // The first template page's output when it printed nothing, for a report that would
    // otherwise have no page.
    TfrPreparedPages Blank;

    // Each pass rebuilds the pages from nothing, while TotalPages and the compiled texts carry
    // over.
    void RunPass() {
        Report->m_Prepared.clear();
        Blank.clear();
        PageNo = 0;
        for (const auto& page : Report->m_Pages) RunPage(page.get());
        if (Report->m_Prepared.empty()) Report->m_Prepared = std::move(Blank);
    }
};

TfrReport::TfrReport() = default;
TfrReport::~TfrReport() = default;

// The report owns the page. The pointer stays valid as more pages are added, since the vector
// holds pointers to the pages.
TfrPage* TfrReport::AddPage() {
    m_Pages.push_back(std::make_unique<TfrPage>());
    return m_Pages.back().get();
}

// With duplicate names the first match in page, band and object order is returned; null when there
// is none.
TfrView* TfrReport::FindObject(const std::string& name) const {
    for (const auto& page : m_Pages)
        for (const auto& band : page->Bands())
            for (const auto& object : band->Objects())
                if (object->Name == name) return object.get();
    return nullptr;
}

bool TfrReport::PrepareReport() {
    // Runs before the texts are compiled, so template changes made here are printed. There is no
    // state yet, so FreeSpace and PageHeight give 0 and NewPage does nothing.
    if (OnBeginDoc) OnBeginDoc();
    m_State = std::make_unique<CState>();
    CState& s = *m_State;
    s.Report = this;
    // A negative pinned time means none is set. The moment is read once, so both passes and all
    // pages show the same date and time.
    const System::TDateTime now = m_PinnedNow >= 0 ? System::TDateTime(m_PinnedNow) : Helper::Now();
    s.Date = Helper::FormatDateTime("dd.mm.yyyy", now);
    s.Time = Helper::FormatDateTime("hh:nn:ss", now);
    s.Compile();
    try {
        // The first pass serves to count the pages, and the hooks and OnGetValue run in both. A
        // layout that depends on TOTALPAGES or FinalPass can therefore end with a different number
        // of pages than was counted.
        if (DoublePass) {
            m_FinalPass = false;
            s.RunPass();
            s.TotalPages = static_cast<int>(m_Prepared.size());
        }
        m_FinalPass = true;
        s.RunPass();
    } catch (const CEndBegun&) {
        // No report in part: a preview or an export of it would show pages that are not all there.
        m_Prepared.clear();
        m_State.reset();
        // The end may have come in the first pass, which had set this to false. OnEndDoc is not
        // called for an abandoned report.
        m_FinalPass = true;
        return false;
    }
    if (!DoublePass) s.TotalPages = static_cast<int>(m_Prepared.size());
    m_State.reset();
    if (OnEndDoc) OnEndDoc();
    return true;
}

// In a band's hook CurY is still where that band would start, so its own height is not yet taken
// off. Negative once a band has run past the bottom.
double TfrReport::FreeSpace() const {
    return m_State ? m_State->Bottom - m_State->CurY : 0;
}

// The page header is not subtracted, so a fresh page that has one offers less than this.
double TfrReport::PageHeight() const {
    if (!m_State || !m_State->Page) return 0;
    const TfrPage& p = *m_State->Page;
    return p.HeightUnits() - p.TopMargin - p.BottomMargin - m_State->FooterHeight();
}

// Breaks even if the page has no body yet. Called from a band's hook, it makes that band print on
// the new page, since its layout comes after the hook.
void TfrReport::NewPage() {
    if (m_State && m_State->Current) m_State->NewPage();
}

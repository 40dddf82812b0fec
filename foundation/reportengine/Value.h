#pragma once
// TfrValue: what a report variable or an expression gives: nothing, a number, a text or a flag.
// A variable nobody answers stays None and prints as the empty text.
#include <string>

struct TfrValue {
    enum class Kind { None, Number, Text, Bool };

    Kind kind = Kind::None;
    double Number = 0;
    std::string Text;
    bool Bool = false;

    static TfrValue FromNumber(double v) {
        TfrValue r;
        r.kind = Kind::Number;
        r.Number = v;
        return r;
    }
    static TfrValue FromText(std::string v) {
        TfrValue r;
        r.kind = Kind::Text;
        r.Text = std::move(v);
        return r;
    }
    static TfrValue FromBool(bool v) {
        TfrValue r;
        r.kind = Kind::Bool;
        r.Bool = v;
        return r;
    }

    void SetNumber(double v) { *this = FromNumber(v); }
    void SetText(std::string v) { *this = FromText(std::move(v)); }
    void SetBool(bool v) { *this = FromBool(v); }

    // None, or a text that is empty: aggregates skip such values.
    bool IsEmpty() const { return kind == Kind::None || (kind == Kind::Text && Text.empty()); }
};

#pragma once
// Memo texts compiled once per preparation: literal runs and [expression] trees.
#include "foundation/reportengine/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace frEngine {

struct CNode {
    enum class Op { Const, Var, Add, Sub, Mul, Div, Neg, Sum };
    Op op = Op::Const;
    TfrValue Value;                      // Const
    std::string Name;                    // Var: variable; Sum: data band name (empty: the master data band)
    std::unique_ptr<CNode> Left, Right;  // Sum: Left is the summed expression
    int Aggregate = -1;                  // Sum: index given by the report
};
using CNodePtr = std::unique_ptr<CNode>;

struct CSegment {
    std::string Literal;
    CNodePtr Expr;  // null: the literal alone
};

// "text [expr] text": brackets nest ("[[a]+[b]]"); an unclosed '[' is kept as text.
std::vector<CSegment> CompileText(const std::string& text);

// Parses an expression; on a syntax error the whole text becomes a variable name, as the
// simplest reading of what was written.
CNodePtr ParseExpression(const std::string& text);

class IValueSource {
public:
    virtual TfrValue Variable(const std::string& name) = 0;
    virtual TfrValue Aggregate(int index) = 0;

protected:
    ~IValueSource() = default;
};

TfrValue Evaluate(const CNode& node, IValueSource& source);

// A number for arithmetic: numbers, flags, numeric texts, and nothing as 0; false for other text.
bool ToNumber(const TfrValue& value, double* number);

// Visits every Sum node (for the report to number the aggregates).
template <class F>
void ForEachSum(CNode& node, F&& f) {
    if (node.op == CNode::Op::Sum) f(node);
    if (node.Left) ForEachSum(*node.Left, f);
    if (node.Right) ForEachSum(*node.Right, f);
}

}  // namespace frEngine

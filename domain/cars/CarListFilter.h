#pragma once
// Car::ICarListFilter: what the car list asks of a car filter. The car filter of the reference
// data implements it; a default-built Car::CAcceptAllFilter accepts every car and has the
// data-presence condition off.
#include "platform/system/DateTime.h"

#include <memory>
#include <string>

namespace Car {

class CCar;

class ICarListFilter {
public:
    virtual ~ICarListFilter() = default;
    // The whole filter, patterns and flags included; the list keeps its own copy.
    virtual std::unique_ptr<ICarListFilter> Clone() const = 0;

    // Server, name and note patterns; no database access.
    virtual bool IsMatch(const CCar& car, const std::string& serverNames) const = 0;
    // The data-presence condition is on.
    virtual bool DateActive() const = 0;
    // True: cars with data in the period; false: cars without.
    virtual bool MustExists() const = 0;
    // True: the last SubDate days; false: FromDate to ToDate.
    virtual bool IsSubDateMode() const = 0;
    virtual int SubDate() const = 0;
    virtual System::TDateTime FromDate() const = 0;
    virtual System::TDateTime ToDate() const = 0;
};

class CAcceptAllFilter : public ICarListFilter {
public:
    std::unique_ptr<ICarListFilter> Clone() const override { return std::make_unique<CAcceptAllFilter>(*this); }
    bool IsMatch(const CCar&, const std::string&) const override { return true; }
    bool DateActive() const override { return false; }
    bool MustExists() const override { return true; }
    bool IsSubDateMode() const override { return false; }
    int SubDate() const override { return 0; }
    System::TDateTime FromDate() const override { return 0.0; }
    System::TDateTime ToDate() const override { return 0.0; }
};

}  // namespace Car

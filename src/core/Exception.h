// Base exception of the core namespace. Only the filter-design toolkit throws, and
// never past a designer; processing code never sees an exception.
#pragma once

#include <exception>
#include <string>

namespace core {

class Exception : public std::exception {
public:
    explicit Exception(std::string inMessage) : mMessage(std::move(inMessage)) {}
    ~Exception() override;
    const char* what() const noexcept override;

private:
    std::string mMessage;
};

} // namespace core

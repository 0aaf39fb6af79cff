// Sets (or unsets, with nullptr) one environment variable for a scope, then restores it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testing_support {

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* inName, const char* inValue) : mName(inName)
    {
        if (const char* old = std::getenv(inName))
            mOld = old;
        apply(inValue);
    }
    ~ScopedEnvironment() { apply(mOld ? mOld->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void apply(const char* inValue)
    {
#if defined(_WIN32)
        // The C runtime's environment cannot hold an empty value: "" removes the
        // variable, which the code under test reads the same way (getenv gives null).
        _putenv_s(mName.c_str(), inValue ? inValue : "");
#else
        if (inValue)
            setenv(mName.c_str(), inValue, 1);
        else
            unsetenv(mName.c_str());
#endif
    }
    std::string mName;
    std::optional<std::string> mOld;
};

} // namespace testing_support

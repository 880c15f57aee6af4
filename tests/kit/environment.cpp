/*
 * Changes the process environment through the C runtime of each system, replacing a value that is
 * already there.
 */
#include "kit/environment.h"

#include <cstdlib>

namespace kit {

void setVariable(const char* name, const char* value)
{
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

void setVariableIfUnset(const char* name, const char* value)
{
    // A variable that exists with an empty value gives a non-null pointer, so it is kept.
    if (!std::getenv(name))
        setVariable(name, value);
}

void removeVariable(const char* name)
{
#ifdef _WIN32
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

} // namespace kit
